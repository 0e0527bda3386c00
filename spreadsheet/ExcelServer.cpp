/*
 * Serves a tree of automation objects rooted at Application. The application holds shared state
 * listing the open books, and Workbooks.Add makes a book that owns one SheetModel. The Workbook,
 * Worksheet and range objects all write into that model through shared pointers. Each object maps
 * a member name, without regard to case, to its index in memberNames; invoke passes that index and
 * an Invocation to invokeMember, which first checks the access kind and argument count with
 * expect. Failures throw AutomationError worded "Object.Member what." SaveAs turns the model into
 * a BIFF8 stream named "Workbook" inside a compound file.
 */
#include "spreadsheet/ExcelServer.h"

#include "platform/Regional.h"
#include "spreadsheet/Biff8Writer.h"
#include "spreadsheet/CompoundFile.h"
#include "spreadsheet/SheetModel.h"

#include <QStringList>

#include <memory>

namespace spreadsheet {

namespace {

using platform::automation::AutomationError;
using platform::automation::Dispatch;
using platform::automation::DispatchRef;
using platform::automation::InvokeKind;
using platform::automation::kDispidPropertyPut;
using platform::automation::Variant;
using platform::automation::VarType;

constexpr int kWorkbookOneSheet = -4167;   // the template constant for a single worksheet
constexpr int kColorIndexNone = -4142;
constexpr int kColorIndexAutomatic = -4105;
// ColorIndex n is stored as palette entry n - 1 + 8, so index 1 stores 8 and index 56 stores 63; a
// stored 0 means no fill.
constexpr int kPaletteFirst = 8;           // ColorIndex 1 is palette entry 8
constexpr int kPaletteSize = 56;

// Declared ahead because Book holds a pointer to it before the class is defined.
class Workbook;

// An open workbook. Its automation object is made once and handed out on
// every lookup, as the writer looks the workbook up again for every cell.
struct Book {
    // "Book" plus a running number, matched without regard to case by workbookAt.
    QString name;
    std::shared_ptr<Workbook> object;
};

// Shared by the Application and every Workbooks object it hands out, so a book added through one
// collection object is seen by all of them.
struct ApplicationState {
    QList<std::shared_ptr<Book>> books;
    // Only ever grows: Quit empties books but leaves this alone, so names are not reused after a
    // Quit.
    int booksCreated = 0;
};

// Get also accepts GetOrMethod, Method also accepts GetOrMethod, and Put accepts only a property
// put.
enum class Access { Get, Put, Method };

class Object;

// One invocation, with the checks every member makes. The names for a
// failure's description are looked up only when it fails.
struct Invocation {
    // Both references point into the invoke call that built this Invocation, so it must not
    // outlive that call.
    const Object &object;
    int member;
    InvokeKind kind;
    platform::automation::Arguments args;
    const QList<int> &named;

    // Checks the kind and the number of arguments (a put's value counted).
    void expect(Access access, qsizetype minArgs, qsizetype maxArgs) const
    {
        bool kindOk = false;
        switch (access) {
        case Access::Get: kindOk = kind == InvokeKind::PropertyGet || kind == InvokeKind::GetOrMethod; break;
        case Access::Method: kindOk = kind == InvokeKind::Method || kind == InvokeKind::GetOrMethod; break;
        // A put counts only when the named-argument list carries the property-put id; a put
        // without it is rejected as the wrong kind.
        case Access::Put: kindOk = kind == InvokeKind::PropertyPut && named.contains(kDispidPropertyPut); break;
        }
        if (!kindOk) {
            // The verb follows what the caller tried: a plain get on a write-only member gives
            // "cannot be read", and GetOrMethod also reports "read".
            const char *how = kind == InvokeKind::PropertyPut ? "written" : kind == InvokeKind::Method ? "called" : "read";
            fail(QStringLiteral("cannot be %1").arg(QLatin1String(how)));
        }
        // For a put the assigned value is one of the args, so Cells(row, column) = v arrives with
        // three.
        const qsizetype count = qsizetype(args.size());
        if (count < minArgs || count > maxArgs)
            fail(QStringLiteral("takes %1 to %2 arguments, not %3").arg(minArgs).arg(maxArgs).arg(count));
    }

    // Never returns, which lets helpers such as position and rotationFor end in a call to fail
    // without a return.
    [[noreturn]] void fail(const QString &what) const;

    // Indexes are not checked here; call these only after expect has confirmed the argument count.
    int intArg(qsizetype i) const { return args[size_t(i)].toInt(); }
    const Variant &arg(qsizetype i) const { return args[size_t(i)]; }
};

class Object : public Dispatch {
    friend struct Invocation;

public:
    // The returned index is the member id that invokeMember switches on, so each subclass's enum
    // must list its members in the same order as its names.
    int memberId(const QString &name) override
    {
        const QStringList &names = memberNames();
        for (qsizetype i = 0; i < names.size(); ++i)
            if (names[i].compare(name, Qt::CaseInsensitive) == 0)
                return int(i);
        return -1;
    }

    Variant invoke(int memberId, InvokeKind kind, platform::automation::Arguments args,
                   const QList<int> &namedArgs) override
    {
        // Rejecting out-of-range ids here is what lets subclasses treat their last member as the
        // default case.
        if (memberId < 0 || memberId >= memberNames().size())
            throw AutomationError(QStringLiteral("%1 has no member number %2.").arg(objectName()).arg(memberId));
        return invokeMember(memberId, Invocation{*this, memberId, kind, args, namedArgs});
    }

protected:
    virtual QString objectName() const = 0;
    virtual const QStringList &memberNames() const = 0;
    virtual Variant invokeMember(int memberId, const Invocation &call) = 0;
};

void Invocation::fail(const QString &what) const
{
    // For example: "Interior.ColorIndex was given 99, which is no colour index of the palette (1
    // to 56)."
    throw AutomationError(
        QStringLiteral("%1.%2 %3.").arg(object.objectName(), object.memberNames()[member], what));
}

// Each call creates a new object, so Range, Interior and Font objects are fresh on every lookup
// and hold no state beyond their sheet and position.
template <typename T, typename... A>
Variant object(A &&...args)
{
    return Variant::dispatch(std::make_shared<T>(std::forward<A>(args)...));
}

// Rows and columns of ranges and cells count from 1 up to the grid's size.
int position(const Invocation &call, qsizetype arg, const char *what, int last)
{
    // Checked against the large application grid, not the 97-2003 limits, so row 70000 is accepted
    // here; row 0 or 1048577 fails.
    const int n = call.intArg(arg);
    if (n < 1 || n > last)
        call.fail(QStringLiteral("was given %1 %2, which is not on the sheet (1 to %3)")
                      .arg(QLatin1String(what)).arg(n).arg(last));
    return n;
}

int rowPosition(const Invocation &call, qsizetype arg)
{
    return position(call, arg, "row", kGridRows);
}

int columnPosition(const Invocation &call, qsizetype arg)
{
    return position(call, arg, "column", kGridColumns);
}

class Font : public Object {
public:
    // Bold applies to the whole column through the model's column format.
    Font(std::shared_ptr<SheetModel> sheet, int column) : m_sheet(std::move(sheet)), m_column(column) {}

protected:
    QString objectName() const override { return QStringLiteral("Font"); }
    const QStringList &memberNames() const override
    {
        static const QStringList names{QStringLiteral("Bold")};
        return names;
    }
    Variant invokeMember(int, const Invocation &call) override
    {
        call.expect(Access::Put, 1, 1);
        m_sheet->setColumnBold(m_column, call.arg(0).toBool());
        return {};
    }

private:
    std::shared_ptr<SheetModel> m_sheet;
    int m_column;
};

class Interior : public Object {
public:
    Interior(std::shared_ptr<SheetModel> sheet, int row) : m_sheet(std::move(sheet)), m_row(row) {}

protected:
    QString objectName() const override { return QStringLiteral("Interior"); }
    const QStringList &memberNames() const override
    {
        static const QStringList names{QStringLiteral("ColorIndex")};
        return names;
    }
    Variant invokeMember(int, const Invocation &call) override
    {
        // Any kind other than a put is handled as a read: a stored fill of 0 reads back as
        // kColorIndexNone, 8 as 1, and 63 as 56.
        if (call.kind != InvokeKind::PropertyPut) {
            call.expect(Access::Get, 0, 0);
            const int fill = m_sheet->rowFill(m_row);
            return Variant::i4(fill == 0 ? kColorIndexNone : fill - kPaletteFirst + 1);
        }
        call.expect(Access::Put, 1, 1);
        const int index = call.intArg(0);
        // Both kColorIndexNone and kColorIndexAutomatic remove the row's fill.
        if (index == kColorIndexNone || index == kColorIndexAutomatic)
            m_sheet->setRowFill(m_row, 0);
        else if (index >= 1 && index <= kPaletteSize)
            m_sheet->setRowFill(m_row, index - 1 + kPaletteFirst);
        else
            call.fail(QStringLiteral("was given %1, which is no colour index of the palette (1 to 56)").arg(index));
        return {};
    }

private:
    std::shared_ptr<SheetModel> m_sheet;
    int m_row;
};

class RowRange : public Object {
public:
    // Row ranges offer only Interior, which colours the whole row.
    RowRange(std::shared_ptr<SheetModel> sheet, int row) : m_sheet(std::move(sheet)), m_row(row) {}

protected:
    QString objectName() const override { return QStringLiteral("Range"); }
    const QStringList &memberNames() const override
    {
        static const QStringList names{QStringLiteral("Interior")};
        return names;
    }
    Variant invokeMember(int, const Invocation &call) override
    {
        call.expect(Access::Get, 0, 0);
        return object<Interior>(m_sheet, m_row);
    }

private:
    std::shared_ptr<SheetModel> m_sheet;
    int m_row;
};

// The stored rotation for an orientation: degrees counter-clockwise, or
// one of the orientation constants.
int rotationFor(const Invocation &call, int orientation)
{
    // The four constants map to the stored values 0, 90, 180 and 255.
    switch (orientation) {
    case -4128: return 0;     // horizontal
    case -4171: return 90;    // upward
    case -4170: return 180;   // downward
    case -4166: return 255;   // vertical, letters stacked
    default: break;
    }
    if (orientation >= 0 && orientation <= 90)
        return orientation;
    // Negative degrees are stored above 90: -45 gives 135 and -90 gives 180.
    if (orientation >= -90 && orientation < 0)
        return 90 - orientation;
    call.fail(QStringLiteral("was given %1, which is no orientation (-90 to 90 degrees or a constant)").arg(orientation));
}

class ColumnRange : public Object {
public:
    ColumnRange(std::shared_ptr<SheetModel> sheet, int column) : m_sheet(std::move(sheet)), m_column(column) {}

protected:
    // Named FontMember so it does not clash with the Font class.
    enum { FontMember, Orientation, Autofit };
    QString objectName() const override { return QStringLiteral("Range"); }
    const QStringList &memberNames() const override
    {
        static const QStringList names{QStringLiteral("Font"), QStringLiteral("Orientation"),
                                       QStringLiteral("AutoFit")};
        return names;
    }
    Variant invokeMember(int id, const Invocation &call) override
    {
        switch (id) {
        case FontMember:
            call.expect(Access::Get, 0, 0);
            return object<Font>(m_sheet, m_column);
        case Orientation:
            call.expect(Access::Put, 1, 1);
            // rotationFor fails before the model is touched, so a bad orientation leaves the
            // column unchanged.
            m_sheet->setColumnRotation(m_column, rotationFor(call, call.intArg(0)));
            return {};
        // The remaining id is AutoFit.
        default:
            call.expect(Access::Method, 0, 0);
            m_sheet->autofitColumn(m_column);
            return {};
        }
    }

private:
    std::shared_ptr<SheetModel> m_sheet;
    int m_column;
};

class Worksheet : public Object {
public:
    explicit Worksheet(std::shared_ptr<SheetModel> sheet) : m_sheet(std::move(sheet)) {}

protected:
    enum { Name, Cells, Rows, Columns, SaveAs };
    QString objectName() const override { return QStringLiteral("Worksheet"); }
    const QStringList &memberNames() const override
    {
        static const QStringList names{QStringLiteral("Name"), QStringLiteral("Cells"), QStringLiteral("Rows"),
                                       QStringLiteral("Columns"), QStringLiteral("SaveAs")};
        return names;
    }
    Variant invokeMember(int id, const Invocation &call) override
    {
        switch (id) {
        case Name:
            call.expect(Access::Get, 0, 0);
            return Variant::string(m_sheet->name());
        case Cells: {
            // Row and column are both checked before putValue, so a value aimed off the grid
            // changes nothing.
            call.expect(Access::Put, 3, 3);
            const int row = rowPosition(call, 0);
            const int column = columnPosition(call, 1);
            putValue(call, row, column, call.arg(2));
            return {};
        }
        case Rows:
            call.expect(Access::Get, 1, 1);
            return object<RowRange>(m_sheet, rowPosition(call, 0));
        case Columns:
            call.expect(Access::Get, 1, 1);
            return object<ColumnRange>(m_sheet, columnPosition(call, 0));
        default: {
            // Every file format number saves as an Excel 97-2003 workbook,
            // the one format this server writes.
            call.expect(Access::Method, 1, 2);
            const QString path = call.arg(0).toString();
            if (call.args.size() > 1)
                (void)call.intArg(1);
            // The stream is built from the model as it stands now; a write failure comes back to
            // the caller as AutomationError from writeCompoundFile.
            writeCompoundFile(path, QStringLiteral("Workbook"), biff8WorkbookStream(*m_sheet));
            return {};
        }
        }
    }

private:
    // Looked at again only when the settings changed, not for every cell.
    const platform::RegionalSettings &regionalSettings()
    {
        // Settings are fetched on first use, and again whenever the platform's generation moves
        // on; currentRegionalSettings records the generation it read into m_settingsGeneration.
        const quint64 generation = platform::regionalSettingsGeneration();
        if (!m_settings || generation != m_settingsGeneration)
            m_settings = platform::currentRegionalSettings(&m_settingsGeneration);
        return *m_settings;
    }

    void putValue(const Invocation &call, int row, int column, const Variant &value)
    {
        // Strings are read the way typed text is, using the regional settings; whole numbers
        // become number cells; Empty clears the cell; any other type fails.
        switch (value.type()) {
        case VarType::Empty:
            m_sheet->clearCell(row, column);
            break;
        case VarType::String:
            m_sheet->setCell(row, column, interpretTypedText(value.toString(), regionalSettings()));
            break;
        case VarType::I2:
        case VarType::I4: {
            CellValue cell;
            cell.kind = CellValue::Kind::Number;
            // Integer 42 becomes number 42 with text "42"; autofit measures that text.
            cell.number = value.toInt();
            cell.text = QString::number(value.toInt());
            m_sheet->setCell(row, column, cell);
            break;
        }
        default:
            call.fail(QStringLiteral("was given a value of type %1, which a cell does not take").arg(value.typeCode()));
        }
    }

    std::shared_ptr<SheetModel> m_sheet;
    std::shared_ptr<const platform::RegionalSettings> m_settings;
    quint64 m_settingsGeneration = 0;
};

class Workbook : public Object {
public:
    // m_sheet copies the pointer before it is moved into the Worksheet, so both share one model.
    explicit Workbook(std::shared_ptr<SheetModel> sheet)
        : m_sheet(sheet), m_sheetObject(std::make_shared<Worksheet>(std::move(sheet)))
    {
    }

protected:
    QString objectName() const override { return QStringLiteral("Workbook"); }
    const QStringList &memberNames() const override
    {
        static const QStringList names{QStringLiteral("Sheets"), QStringLiteral("Worksheets")};
        return names;
    }
    Variant invokeMember(int, const Invocation &call) override
    {
        call.expect(Access::Get, 1, 1);
        const Variant &index = call.arg(0);
        // A string is compared with the sheet's name; anything else must convert to 1.
        // Sheets("sheet1") and Sheets(1) both reach the one sheet.
        const bool found = index.type() == VarType::String
            ? m_sheet->name().compare(index.toString(), Qt::CaseInsensitive) == 0
            : index.toInt() == 1;
        if (!found)
            call.fail(QStringLiteral("has no sheet %1").arg(index.toString()));
        // The same Worksheet object is returned every time, so its cached regional settings
        // survive between cell writes.
        return Variant::dispatch(m_sheetObject);
    }

private:
    std::shared_ptr<SheetModel> m_sheet;
    std::shared_ptr<Worksheet> m_sheetObject;
};

// Strings match book names without regard to case; numbers count from 1 in order of creation, e.g.
// 2 is the second book still open.
Variant workbookAt(const std::shared_ptr<ApplicationState> &state, const Invocation &call)
{
    const Variant &index = call.arg(0);
    if (index.type() == VarType::String) {
        for (const auto &book : state->books)
            if (book->name.compare(index.toString(), Qt::CaseInsensitive) == 0)
                return Variant::dispatch(book->object);
    } else {
        const int n = index.toInt();
        if (n >= 1 && n <= state->books.size())
            return Variant::dispatch(state->books[n - 1]->object);
    }
    // Reached on any miss; the message also gives the number of open books.
    call.fail(QStringLiteral("has no workbook %1 (%2 open)").arg(index.toString()).arg(state->books.size()));
}

class Workbooks : public Object {
public:
    explicit Workbooks(std::shared_ptr<ApplicationState> state) : m_state(std::move(state)) {}

protected:
    enum { Add, Count };
    QString objectName() const override { return QStringLiteral("Workbooks"); }
    const QStringList &memberNames() const override
    {
        static const QStringList names{QStringLiteral("Add"), QStringLiteral("Count")};
        return names;
    }
    Variant invokeMember(int id, const Invocation &call) override
    {
        if (id == Count) {
            call.expect(Access::Get, 0, 0);
            return Variant::i4(qint32(m_state->books.size()));
        }
        // The template argument may be absent, Empty, or the one-sheet constant; any string or
        // other number fails before a book is made.
        call.expect(Access::Method, 0, 1);
        if (!call.args.empty() && call.arg(0).type() != VarType::Empty
            && (call.arg(0).type() == VarType::String || call.intArg(0) != kWorkbookOneSheet))
            call.fail(QStringLiteral("was given the template %1; only %2, one worksheet, is known")
                          .arg(call.arg(0).toString())
                          .arg(kWorkbookOneSheet));
        auto book = std::make_shared<Book>();
        // The third Add names its book "Book3".
        book->name = QStringLiteral("Book%1").arg(++m_state->booksCreated);
        // Every new book has a single sheet named "Sheet1".
        book->object = std::make_shared<Workbook>(std::make_shared<SheetModel>(QStringLiteral("Sheet1")));
        m_state->books.append(book);
        return Variant::dispatch(book->object);
    }

private:
    std::shared_ptr<ApplicationState> m_state;
};

class Application : public Object {
protected:
    enum { WorkbooksMember, Version, Quit };
    QString objectName() const override { return QStringLiteral("Application"); }
    const QStringList &memberNames() const override
    {
        static const QStringList names{QStringLiteral("Workbooks"), QStringLiteral("Version"), QStringLiteral("Quit")};
        return names;
    }
    Variant invokeMember(int id, const Invocation &call) override
    {
        switch (id) {
        case WorkbooksMember:
            // With no argument this returns the collection; with one it behaves like
            // Workbooks(index).
            call.expect(Access::Get, 0, 1);
            if (call.args.empty())
                return object<Workbooks>(m_state);
            return workbookAt(m_state, call);
        case Version:
            call.expect(Access::Get, 0, 0);
            return Variant::string(QStringLiteral("16.0"));
        default:
            // Closes every workbook without saving, as a quit with alerts off does.
            call.expect(Access::Method, 0, 0);
            m_state->books.clear();
            return {};
        }
    }

private:
    // Each Application has its own state, so two application objects never see each other's books.
    std::shared_ptr<ApplicationState> m_state = std::make_shared<ApplicationState>();
};

} // namespace

DispatchRef createApplication()
{
    return std::make_shared<Application>();
}

void registerApplication()
{
    // Gives the automation layer createApplication as the factory behind "Excel.Application".
    platform::automation::registerServer(QStringLiteral("Excel.Application"), &createApplication);
}

} // namespace spreadsheet
