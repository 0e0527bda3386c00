#include "writers/ExcelWorkbook.h"

#include "platform/Automation.h"
#include "platform/Error.h"
#include "writers/RecordLoop.h"

#include <QFile>

#include <sys/stat.h>

#include <exception>

namespace writers {

namespace {

using platform::automation::call;
using platform::automation::DispatchRef;
using platform::automation::InvokeKind;
using platform::automation::Variant;

constexpr qint16 kSingleSheetTemplate = -4167;   // a new workbook holds one worksheet
constexpr qint32 kShadeColorIndex = 19;
constexpr qint32 kExcel97Format = 56;             // the Excel 97-2003 workbook
constexpr double kFirstVersionWithFormats = 12.0; // earlier versions save in their own format

// The application and the way to the new workbook's sheet. The sheet is
// looked up again through the workbook number and its name for every use,
// so no reference to the workbook or the sheet is kept between calls.
struct Session {
    DispatchRef application;
    qint32 workbookNumber = 0;
    QString sheetName;
    // False when the rows written are not to be saved (a cancelled pass
    // that is to leave no file): the application is only told to quit.
    bool save = true;

    DispatchRef workbooks()
    {
        return call(application, QStringLiteral("Workbooks"), InvokeKind::GetOrMethod).toDispatch();
    }

    DispatchRef workbook()
    {
        return call(application, QStringLiteral("Workbooks"), InvokeKind::PropertyGet,
                    {Variant::byRef(&workbookNumber)}).toDispatch();
    }

    DispatchRef sheet()
    {
        return call(workbook(), QStringLiteral("WorkSheets"), InvokeKind::PropertyGet,
                    {Variant::byRef(&sheetName)}).toDispatch();
    }

    // Starts the application and adds a workbook of one sheet; its number
    // is the count of workbooks after the add.
    void start()
    {
        application = platform::automation::CreateOleObject(QString::fromLatin1(kExcelProgId));
        call(workbooks(), QStringLiteral("Add"), InvokeKind::Method, {Variant::i2(kSingleSheetTemplate)});
        workbookNumber = call(workbooks(), QStringLiteral("Count"), InvokeKind::GetOrMethod).toInt();
        const DispatchRef sheet = call(workbook(), QStringLiteral("Sheets"), InvokeKind::PropertyGet,
                                       {Variant::i4(1)}).toDispatch();
        sheetName = call(sheet, QStringLiteral("Name"), InvokeKind::GetOrMethod).toString();
    }

    // One row a record; false when the cancel flag stopped the walk.
    bool writeRows(const TExtractList &columns, data::Table &table, ExportContext &context)
    {
        qint32 row = 1;
        qint32 records = 0;
        return forEachRecord(table, columns, context, [&](const std::vector<data::Field> &fields) {
            qint32 column = 1;
            for (const data::Field &field : fields) {
                call(sheet(), QStringLiteral("Cells"), InvokeKind::PropertyPut,
                     {Variant::byRef(&row), Variant::i4(column), Variant::string(field.asString())});
                ++column;
            }
            if (records % 2 == 0) {
                const DispatchRef range = call(sheet(), QStringLiteral("Rows"), InvokeKind::PropertyGet,
                                               {Variant::byRef(&row)}).toDispatch();
                const DispatchRef interior = call(range, QStringLiteral("Interior"), InvokeKind::GetOrMethod).toDispatch();
                call(interior, QStringLiteral("ColorIndex"), InvokeKind::PropertyPut, {Variant::i4(kShadeColorIndex)});
            }
            ++records;
            ++row;
        });
    }

    // The first column bold and horizontal, then every column fitted.
    void format(qsizetype columnCount)
    {
        {
            const DispatchRef first = call(sheet(), QStringLiteral("Columns"), InvokeKind::PropertyGet,
                                           {Variant::i4(1)}).toDispatch();
            const DispatchRef font = call(first, QStringLiteral("Font"), InvokeKind::GetOrMethod).toDispatch();
            call(font, QStringLiteral("Bold"), InvokeKind::PropertyPut, {Variant::boolean(true)});
        }
        {
            const DispatchRef first = call(sheet(), QStringLiteral("Columns"), InvokeKind::PropertyGet,
                                           {Variant::i4(1)}).toDispatch();
            call(first, QStringLiteral("Orientation"), InvokeKind::PropertyPut, {Variant::i4(0)});
        }
        for (qint32 n = 1; n <= columnCount; ++n) {
            // The workbook taken as the last one open, by the count as it came.
            const Variant count = call(workbooks(), QStringLiteral("Count"), InvokeKind::GetOrMethod);
            const DispatchRef workbook = call(application, QStringLiteral("Workbooks"), InvokeKind::PropertyGet,
                                              {count}).toDispatch();
            const DispatchRef sheet = call(workbook, QStringLiteral("WorkSheets"), InvokeKind::PropertyGet,
                                           {Variant::byRef(&sheetName)}).toDispatch();
            const DispatchRef column = call(sheet, QStringLiteral("Columns"), InvokeKind::PropertyGet,
                                            {Variant::i4(n)}).toDispatch();
            call(column, QStringLiteral("Autofit"), InvokeKind::Method);
        }
    }

    // Saves at the path in the format the version allows, then quits; a
    // failure ends it at once. saved tells whether the save returned.
    void saveAndQuit(const QString &fileName, bool &saved)
    {
        if (!save) {
            call(application, QStringLiteral("Quit"), InvokeKind::Method);
            return;
        }
        const double version =
            excelVersionNumber(call(application, QStringLiteral("Version"), InvokeKind::GetOrMethod).toString());
        QString path = fileName;
        if (version >= kFirstVersionWithFormats)
            call(sheet(), QStringLiteral("SaveAs"), InvokeKind::Method, {Variant::byRef(&path), Variant::i4(kExcel97Format)});
        else
            call(sheet(), QStringLiteral("SaveAs"), InvokeKind::Method, {Variant::byRef(&path)});
        saved = true;
        call(application, QStringLiteral("Quit"), InvokeKind::Method);
    }
};

} // namespace

double excelVersionNumber(const QString &text)
{
    // Not the user's decimal separator: the application reports "16.0"
    // under every regional setting.
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (!ok)
        throw platform::Error(QStringLiteral("The spreadsheet application's version \"%1\" is not a number.").arg(text));
    return number;
}

} // namespace writers

namespace writers {

namespace {

// What stands at a path: enough to tell a file put there later from the one
// that stood there before.
struct FileIdentity {
    bool regular = false;
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    off_t size = 0;

    static FileIdentity of(const QString &path)
    {
        FileIdentity id;
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode)) {
            id.regular = true;
            id.device = st.st_dev;
            id.inode = st.st_ino;
            id.modified = st.st_mtim;
            id.size = st.st_size;
        }
        return id;
    }

    bool sameFile(const FileIdentity &other) const
    {
        return regular == other.regular && device == other.device && inode == other.inode
               && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec
               && size == other.size;
    }
};

} // namespace

} // namespace writers

void WriteExcel(const QString &fileName, const TExtractList &columns, data::Table &table,
                ExportContext &context)
{
    if (!context.askOverwrite(fileName))
        return;

    // The old file stays at the path until the application's save puts the
    // new workbook there in one step; a save that fails, or never comes,
    // leaves it as it was.
    const writers::FileIdentity before = writers::FileIdentity::of(fileName);
    std::exception_ptr failure;
    bool saved = false;
    {
        writers::Session excel;
        try {
            excel.start();
            if (excel.writeRows(columns, table, context))
                excel.format(columns.size());
        } catch (...) {
            failure = std::current_exception();
        }
        try {
            excel.save = !context.cancel.isSet() || context.keepCancelledFile;
            excel.saveAndQuit(fileName, saved);
        } catch (...) {
            failure = std::current_exception();
        }
    }   // every reference to the application let go here

    // A save that says it worked but left no new file must not end as a
    // complete export.
    if (!failure && saved) {
        const writers::FileIdentity after = writers::FileIdentity::of(fileName);
        if (!after.regular || after.sameFile(before))
            failure = std::make_exception_ptr(platform::Error(
                QStringLiteral("The workbook was not saved: there is no new file at %1").arg(fileName)));
    }
    if (failure)
        std::rethrow_exception(failure);
}
