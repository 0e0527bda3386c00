/*
 * A general two-list selection dialog over two EntryList models, a source and a destination.
 * FormShow removes from the source what is already chosen and trims the destination to Limit. The
 * buttons and double clicks move the selected entry through MoveSelected, and UpdateButtons
 * recomputes which actions are enabled after each move. Add all and Remove all repeat single moves
 * until their button turns off, with QuietLists holding back repaints and selection signals
 * meanwhile. ShowSelection fills the models, runs the dialog and copies the destination back.
 */
#include "dialogs/DualList.h"

#include "ui_DualList.h"

#include "controls/ArrowGlyphs.h"
#include "controls/FormFonts.h"
#include "controls/FormPosition.h"
#include "platform/ErrorHandler.h"
#include "platform/MessageHost.h"

#include <QApplication>
#include <QHash>
#include <QMouseEvent>
#include <QStyledItemDelegate>

namespace {

// List rows 13 pixels high, as the form gives them.
class RowHeight : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Keeps the style's width and fixes the height.
        return {QStyledItemDelegate::sizeHint(option, index).width(), 13};
    }
};

QString flatCaption(QString caption)
{
    // "\r\n" is replaced first so it becomes one space, not two. For example, "Selected\rFunds"
    // becomes "Selected Funds".
    caption.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    caption.replace(QLatin1Char('\r'), QLatin1Char(' '));
    caption.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return caption;
}

} // namespace

class TfrmSelection::QuietLists {
public:
    // Each selection model's earlier blockSignals state is kept, by list order, and restored in
    // the same order, so a nested use leaves signals as it found them.
    explicit QuietLists(TfrmSelection &form) : m_form(form)
    {
        for (QListView *list : {form.ui->lbSource, form.ui->lbDestination}) {
            list->setUpdatesEnabled(false);
            m_blocked.append(list->selectionModel()->blockSignals(true));
        }
    }
    ~QuietLists()
    {
        int i = 0;
        for (QListView *list : {m_form.ui->lbSource, m_form.ui->lbDestination}) {
            list->selectionModel()->blockSignals(m_blocked.at(i++));
            list->setUpdatesEnabled(true);
            // The selection may have moved while its signals were held back.
            list->viewport()->update();
        }
    }
    QuietLists(const QuietLists &) = delete;
    QuietLists &operator=(const QuietLists &) = delete;

private:
    TfrmSelection &m_form;
    QList<bool> m_blocked;
};

TfrmSelection::TfrmSelection(QWidget *parent)
    // Single, fixed border with the system menu only.
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , ui(std::make_unique<Ui::TfrmSelection>())
{
    ui->setupUi(this);

    setFont(PixelFont(QStringLiteral("MS Sans Serif"), 11));
    ui->gbOrganizations->setFont(PixelFont(QStringLiteral("MS Sans Serif"), 11, true));
    for (QWidget *w : std::initializer_list<QWidget *>{ui->pnlSource, ui->pnlDestination, ui->btnClose})
        w->setFont(PixelFont(QStringLiteral("MS Sans Serif"), 11));

    ui->lbSource->setModel(&m_source);
    ui->lbDestination->setModel(&m_destination);
    for (QListView *list : {ui->lbSource, ui->lbDestination}) {
        list->setItemDelegate(new RowHeight(list));
        QPalette p = list->palette();
        p.setColor(QPalette::Text, Qt::black);
        list->setPalette(p);
        // The viewports are watched so that left double clicks reach eventFilter.
        list->viewport()->installEventFilter(this);
    }

    ui->btnAddAllRec->setIcon(ArrowIcon(ArrowGlyph::DoubleRight));
    ui->btnAddRec->setIcon(ArrowIcon(ArrowGlyph::Right));
    ui->btnRemoveRec->setIcon(ArrowIcon(ArrowGlyph::Left));
    ui->btnRemoveAllRec->setIcon(ArrowIcon(ArrowGlyph::DoubleLeft));
    ui->btnMoveUp->setIcon(ArrowIcon(ArrowGlyph::Up));
    ui->btnMoveDown->setIcon(ArrowIcon(ArrowGlyph::Down));

    using platform::connectGuarded;
    connectGuarded(ui->btnAddAllRec, &TzeltButton::OnClick, this, &TfrmSelection::btnAddAllRecClick);
    connectGuarded(ui->btnRemoveAllRec, &TzeltButton::OnClick, this, &TfrmSelection::btnRemoveAllRecClick);
    connectGuarded(ui->btnMoveUp, &TzeltButton::OnClick, this, &TfrmSelection::btnMoveUpClick);
    connectGuarded(ui->btnMoveDown, &TzeltButton::OnClick, this, &TfrmSelection::btnMoveDownClick);
    connectGuarded(ui->btnAddRec, &TzeltButton::OnClick, this, &TfrmSelection::btnAddRecClick, false);
    connectGuarded(ui->btnRemoveRec, &TzeltButton::OnClick, this, &TfrmSelection::btnRemoveRecClick, false);
    connect(ui->btnClose, &TzeltButton::OnClick, this, &QDialog::accept);

    FormCreate();
}

TfrmSelection::~TfrmSelection() = default;

void TfrmSelection::FormCreate()
{
    setFixedSize(381, 259);
    CenterOnScreen(this);
}

EntryList &TfrmSelection::entries(const QListView *list)
{
    // Any list other than lbSource maps to the destination.
    return list == ui->lbSource ? m_source : m_destination;
}

int TfrmSelection::selectedRow(const QListView *list) const
{
    const QModelIndexList selected = list->selectionModel()->selectedIndexes();
    // Gives the first selected row, or -1 when nothing is selected.
    return selected.isEmpty() ? -1 : selected.first().row();
}

void TfrmSelection::selectRow(QListView *list, int row)
{
    // An out-of-range row is ignored, so callers may pass -1 or a row past the end.
    if (row < 0 || row >= list->model()->rowCount())
        return;
    list->selectionModel()->setCurrentIndex(list->model()->index(row, 0),
                                            QItemSelectionModel::ClearAndSelect);
}

void TfrmSelection::setCaptions(const QString &source, const QString &destination)
{
    ui->lblSource->setText(source);
    ui->lblDestination->setText(destination);
    ui->lbSource->setAccessibleName(flatCaption(source));
    ui->lbDestination->setAccessibleName(flatCaption(destination));
}

void TfrmSelection::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    // A failure here is reported and the dialog opens all the same.
    platform::guarded([this] { FormShow(); });
}

void TfrmSelection::FormShow()
{
    // Whatever is already chosen is not offered again: each destination entry
    // takes away the first source entry with the same text, whatever its case.
    QHash<QString, QList<int>> sourceRows;
    // Walking backwards with prepend leaves each list in ascending row order, so takeFirst picks
    // the lowest row. For example, with source "A", "a", "B" and destination "A", row 0 is taken
    // and "a" stays.
    for (int row = m_source.count() - 1; row >= 0; --row)
        sourceRows[m_source.text(row).toCaseFolded()].prepend(row);
    QList<bool> taken(m_source.count(), false);
    for (const EntryList::Entry &chosen : m_destination.entries()) {
        auto at = sourceRows.find(chosen.text.toCaseFolded());
        // A destination entry with no unused source match stays and removes nothing.
        if (at == sourceRows.end() || at->isEmpty())
            continue;
        taken[at->takeFirst()] = true;
    }
    m_source.removeMarked(taken);

    if (Limit != -1) {
        // Surplus entries go back to the source from the end. With a Limit of 0 or below -1, every
        // entry goes back.
        while (m_destination.count() > Limit && m_destination.count() > 0) {
            const int last = m_destination.count() - 1;
            m_source.add(m_destination.text(last));
            m_destination.remove(last);
        }
    }
    selectRow(ui->lbSource, 0);
    UpdateButtons();
}

void TfrmSelection::UpdateButtons()
{
    const bool canAdd =
        m_source.count() > 0 && (Limit == -1 || m_destination.count() < Limit);
    ui->btnAddRec->setEnabled(canAdd);
    ui->btnAddAllRec->setEnabled(canAdd);
    const bool canRemove = m_destination.count() > 0;
    ui->btnRemoveRec->setEnabled(canRemove);
    ui->btnRemoveAllRec->setEnabled(canRemove);
    // Move up and Move down are enabled whenever the destination has entries; their handlers check
    // the row themselves.
    ui->btnMoveUp->setEnabled(canRemove);
    ui->btnMoveDown->setEnabled(canRemove);
}

void TfrmSelection::MoveSelected(QListView *FromList, QListView *ToList)
{
    EntryList &from = entries(FromList);
    EntryList &to = entries(ToList);
    // With nothing selected, row 0 moves. The buttons that lead here are turned off by
    // UpdateButtons when their list is empty.
    int row = selectedRow(FromList);
    if (row < 0)
        row = 0;
    const EntryList::Entry moving = from.entries().at(row);
    // add returns the row where the entry landed, which may be anywhere in a sorted list, and that
    // row is selected.
    selectRow(ToList, to.add(moving.text, moving.object));
    from.remove(row);
    UpdateButtons();
    ToList->setFocus();
}

void TfrmSelection::btnAddRecClick(bool fromDoubleClick)
{
    if (Limit == -1 || m_destination.count() < Limit) {
        // A double click with nothing selected moves nothing.
        if (!fromDoubleClick || selectedRow(ui->lbSource) >= 0)
            MoveSelected(ui->lbSource, ui->lbDestination);
        return;
    }
    // At the limit, an information message appears instead of a move.
    platform::showMessage(platform::MessageKind::Information, platform::applicationTitle(),
                          QStringLiteral("A maximum of %1 items can be selected.").arg(Limit),
                          platform::MessageButton::Ok);
}

void TfrmSelection::btnRemoveRecClick(bool fromDoubleClick)
{
    if (m_destination.count() == 0)
        return;
    if (!fromDoubleClick || selectedRow(ui->lbDestination) >= 0)
        MoveSelected(ui->lbDestination, ui->lbSource);
}

void TfrmSelection::btnAddAllRecClick()
{
    QuietLists quiet(*this);
    // The loop ends when UpdateButtons turns Add off, because the source is empty or the limit is
    // reached. Row 0 is reselected each time, since the move drops the selection.
    while (ui->btnAddRec->isEnabled()) {
        if (selectedRow(ui->lbSource) >= 0)
            MoveSelected(ui->lbSource, ui->lbDestination);
        selectRow(ui->lbSource, 0);
    }
}

void TfrmSelection::btnRemoveAllRecClick()
{
    QuietLists quiet(*this);
    while (ui->btnRemoveRec->isEnabled()) {
        // Entries are removed from the last one backwards.
        selectRow(ui->lbDestination, m_destination.count() - 1);
        if (selectedRow(ui->lbDestination) >= 0)
            MoveSelected(ui->lbDestination, ui->lbSource);
    }
}

void TfrmSelection::btnMoveUpClick()
{
    const int row = selectedRow(ui->lbDestination);
    if (row < 1)
        return;
    m_destination.move(row, row - 1);
    selectRow(ui->lbDestination, row - 1);
}

void TfrmSelection::btnMoveDownClick()
{
    const int row = selectedRow(ui->lbDestination);
    if (row < 0 || row + 1 >= m_destination.count())
        return;
    m_destination.move(row, row + 1);
    selectRow(ui->lbDestination, row + 1);
}

bool TfrmSelection::eventFilter(QObject *watched, QEvent *event)
{
    // Left double clicks on the two viewports are consumed and turned into a move; every other
    // event passes on.
    if (event->type() == QEvent::MouseButtonDblClick
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == ui->lbSource->viewport()) {
            platform::guarded([this] { btnAddRecClick(true); });
            return true;
        }
        if (watched == ui->lbDestination->viewport()) {
            platform::guarded([this] { btnRemoveRecClick(true); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ShowSelection(const QString &Caption, qint32 Limit, bool Sorted, const StringList &Source,
                   StringList &Destination, qint32 /*HelpContext*/)
{
    // Freed on every path, also when filling it fails. The active window is
    // only where it stacks: nothing of the caller's owns it.
    const std::unique_ptr<TfrmSelection> dlg = std::make_unique<TfrmSelection>(QApplication::activeWindow());
    EntryList &source = dlg->sourceEntries();
    EntryList &destination = dlg->destinationEntries();

    // Only the source may be sorted; the destination keeps its given order.
    source.setSorted(Sorted);
    source.clear();
    source.addAll(Source.entries());

    destination.setSorted(false);
    destination.clear();
    destination.addAll(Destination.entries());
    // The carriage return puts the caption on a second label line. flatCaption turns it into a
    // space for the accessible name.
    dlg->setCaptions(Caption, QStringLiteral("Selected") + QChar(13) + Caption);

    dlg->Limit = Limit;
    dlg->exec();

    // There is no cancel: however the dialog closed, its destination is the
    // new choice.
    Destination.clear();
    for (const EntryList::Entry &e : destination.entries())
        Destination.add(e.text, e.object);
}

#include "moc_DualList.cpp"
