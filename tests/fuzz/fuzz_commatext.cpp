// The comma text and numbers of the settings lines, which a person may edit.

#include "FuzzCheck.h"
#include "job/SettingsLines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString line = QString::fromUtf8(fuzzBytes(data, size));
    const QStringList entries = ReadCommaText(line);
    // What is written reads back as the same entries.
    fuzzCheck(ReadCommaText(CommaText(entries)) == entries, "comma text read back differs");
    // The line's own pieces, as entries, survive as well.
    const QStringList pieces = line.split(QLatin1Char('|'));
    fuzzCheck(ReadCommaText(CommaText(pieces)) == pieces, "comma text of arbitrary entries read back differs");

    (void)StrToIntDef(line, 7);
    (void)ContributorsFromLine(line);
    (void)AllFundsFromLine(line);
    const int item = VuveItemFromLine(line);
    fuzzCheck(item >= 0 && item <= 6, "list item out of range");
    return 0;
}
