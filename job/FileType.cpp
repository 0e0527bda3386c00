/*
 * Holds the one table of export types, built on first use and shared by every caller, with two
 * lookups over it: by type, and by an extension given without its dot. The comma-delimited entry
 * goes through a wrapper so that its writer fits the common signature while always quoting.
 */
#include "job/FileType.h"

#include "writers/CommaDelimited.h"
#include "writers/ExcelWorkbook.h"
#include "writers/FixedLength.h"
#include "writers/Html.h"

namespace {

// The comma-delimited file of an export always quotes its values.
void writeQuotedCommaDelimited(const QString &fileName, const TExtractList &columns, data::Table &table,
                               ExportContext &context)
{
    WriteCommaDelimited(fileName, columns, table, true, context);
}

} // namespace

const QList<FileTypeInfo> &fileTypes()
{
    static const QList<FileTypeInfo> types{
        {FileType::CommaDelimited, "Comma Delimited (*.csv)", ".csv", writeQuotedCommaDelimited},
        {FileType::FixedLength, "Fixed Length (*.txt)", ".txt", WriteFixedLength},
        {FileType::Html, "HTML (*.htm)", ".htm", WriteHtml},
        {FileType::Excel, "Microsoft Excel 97 (*.xls)", ".xls", WriteExcel},
    };
    return types;
}

const FileTypeInfo &fileTypeInfo(FileType type)
{
    for (const FileTypeInfo &info : fileTypes())
        if (info.type == type)
            return info;
    return fileTypes().first();   // every type is in the table
}

std::optional<FileType> fileTypeFromExtension(const QString &extension)
{
    for (const FileTypeInfo &info : fileTypes())
        if (extension.compare(QLatin1String(info.extension + 1), Qt::CaseInsensitive) == 0)
            return info.type;
    return std::nullopt;
}
