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
        return {QStyledItemDelegate::sizeHint(option, index).width(), 13};
    }
};

QString flatCaption(QString caption)
{
    caption.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    caption.replace(QLatin1Char('\r'), QLatin1Char(' '));
    caption.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return caption;
}

} // namespace

class TfrmSelection::QuietLists {
public:
    explicit QuietLists(TfrmSelection &form) : m_form(form)
    {
        for (QListView *list : {form.lbSource, form.lbDestination}) {
            list->setUpdatesEnabled(false);
            m_blocked.append(list->selectionModel()->blockSignals(true));
        }
    }
    ~QuietLists()
    {
        int i = 0;
        for (QListView *list : {m_form.lbSource, m_form.lbDestination}) {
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
    gbOrganizations = ui->gbOrganizations;
    pnlSource = ui->pnlSource;
    pnlSourceHeader = ui->pnlSourceHeader;
    lblSource = ui->lblSource;
    lbSource = ui->lbSource;
    pnlDestination = ui->pnlDestination;
    pnlDestinationHeader = ui->pnlDestinationHeader;
    lblDestination = ui->lblDestination;
    lbDestination = ui->lbDestination;
    btnAddAllRec = ui->btnAddAllRec;
    btnAddRec = ui->btnAddRec;
    btnRemoveRec = ui->btnRemoveRec;
    btnRemoveAllRec = ui->btnRemoveAllRec;
    btnMoveUp = ui->btnMoveUp;
    btnMoveDown = ui->btnMoveDown;
    btnClose = ui->btnClose;

    setFont(PixelFont(QStringLiteral("MS Sans Serif"), 11));
    gbOrganizations->setFont(PixelFont(QStringLiteral("MS Sans Serif"), 11, true));
    for (QWidget *w : std::initializer_list<QWidget *>{pnlSource, pnlDestination, btnClose})
        w->setFont(PixelFont(QStringLiteral("MS Sans Serif"), 11));

    lbSource->setModel(&m_source);
    lbDestination->setModel(&m_destination);
    for (QListView *list : {lbSource, lbDestination}) {
        list->setItemDelegate(new RowHeight(list));
        QPalette p = list->palette();
        p.setColor(QPalette::Text, Qt::black);
        list->setPalette(p);
        list->viewport()->installEventFilter(this);
    }

    btnAddAllRec->setIcon(ArrowIcon(ArrowGlyph::DoubleRight));
    btnAddRec->setIcon(ArrowIcon(ArrowGlyph::Right));
    btnRemoveRec->setIcon(ArrowIcon(ArrowGlyph::Left));
    btnRemoveAllRec->setIcon(ArrowIcon(ArrowGlyph::DoubleLeft));
    btnMoveUp->setIcon(ArrowIcon(ArrowGlyph::Up));
    btnMoveDown->setIcon(ArrowIcon(ArrowGlyph::Down));

    using platform::connectGuarded;
    connectGuarded(btnAddAllRec, &TzeltButton::OnClick, this, &TfrmSelection::btnAddAllRecClick);
    connectGuarded(btnRemoveAllRec, &TzeltButton::OnClick, this, &TfrmSelection::btnRemoveAllRecClick);
    connectGuarded(btnMoveUp, &TzeltButton::OnClick, this, &TfrmSelection::btnMoveUpClick);
    connectGuarded(btnMoveDown, &TzeltButton::OnClick, this, &TfrmSelection::btnMoveDownClick);
    connectGuarded(btnAddRec, &TzeltButton::OnClick, this, &TfrmSelection::btnAddRecClick, false);
    connectGuarded(btnRemoveRec, &TzeltButton::OnClick, this, &TfrmSelection::btnRemoveRecClick, false);
    connect(btnClose, &TzeltButton::OnClick, this, &QDialog::accept);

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
    return list == lbSource ? m_source : m_destination;
}

int TfrmSelection::selectedRow(const QListView *list) const
{
    const QModelIndexList selected = list->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void TfrmSelection::selectRow(QListView *list, int row)
{
    if (row < 0 || row >= list->model()->rowCount())
        return;
    list->selectionModel()->setCurrentIndex(list->model()->index(row, 0),
                                            QItemSelectionModel::ClearAndSelect);
}

void TfrmSelection::setCaptions(const QString &source, const QString &destination)
{
    lblSource->setText(source);
    lblDestination->setText(destination);
    lbSource->setAccessibleName(flatCaption(source));
    lbDestination->setAccessibleName(flatCaption(destination));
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
    for (int row = m_source.count() - 1; row >= 0; --row)
        sourceRows[m_source.text(row).toCaseFolded()].prepend(row);
    QList<bool> taken(m_source.count(), false);
    for (const EntryList::Entry &chosen : m_destination.entries()) {
        auto at = sourceRows.find(chosen.text.toCaseFolded());
        if (at == sourceRows.end() || at->isEmpty())
            continue;
        taken[at->takeFirst()] = true;
    }
    m_source.removeMarked(taken);

    if (Limit != -1) {
        while (m_destination.count() > Limit && m_destination.count() > 0) {
            const int last = m_destination.count() - 1;
            m_source.add(m_destination.text(last));
            m_destination.remove(last);
        }
    }
    selectRow(lbSource, 0);
    UpdateButtons();
}

void TfrmSelection::UpdateButtons()
{
    const bool canAdd =
        m_source.count() > 0 && (Limit == -1 || m_destination.count() < Limit);
    btnAddRec->setEnabled(canAdd);
    btnAddAllRec->setEnabled(canAdd);
    const bool canRemove = m_destination.count() > 0;
    btnRemoveRec->setEnabled(canRemove);
    btnRemoveAllRec->setEnabled(canRemove);
    btnMoveUp->setEnabled(canRemove);
    btnMoveDown->setEnabled(canRemove);
}

void TfrmSelection::MoveSelected(QListView *FromList, QListView *ToList)
{
    EntryList &from = entries(FromList);
    EntryList &to = entries(ToList);
    int row = selectedRow(FromList);
    if (row < 0)
        row = 0;
    const EntryList::Entry moving = from.entries().at(row);
    selectRow(ToList, to.add(moving.text, moving.object));
    from.remove(row);
    UpdateButtons();
    ToList->setFocus();
}

void TfrmSelection::btnAddRecClick(bool fromDoubleClick)
{
    if (Limit == -1 || m_destination.count() < Limit) {
        if (!fromDoubleClick || selectedRow(lbSource) >= 0)
            MoveSelected(lbSource, lbDestination);
        return;
    }
    platform::showMessage(platform::MessageKind::Information, platform::applicationTitle(),
                          QStringLiteral("A maximum of %1 items can be selected.").arg(Limit),
                          platform::MessageButton::Ok);
}

void TfrmSelection::btnRemoveRecClick(bool fromDoubleClick)
{
    if (m_destination.count() == 0)
        return;
    if (!fromDoubleClick || selectedRow(lbDestination) >= 0)
        MoveSelected(lbDestination, lbSource);
}

void TfrmSelection::btnAddAllRecClick()
{
    QuietLists quiet(*this);
    while (btnAddRec->isEnabled()) {
        if (selectedRow(lbSource) >= 0)
            MoveSelected(lbSource, lbDestination);
        selectRow(lbSource, 0);
    }
}

void TfrmSelection::btnRemoveAllRecClick()
{
    QuietLists quiet(*this);
    while (btnRemoveRec->isEnabled()) {
        selectRow(lbDestination, m_destination.count() - 1);
        if (selectedRow(lbDestination) >= 0)
            MoveSelected(lbDestination, lbSource);
    }
}

void TfrmSelection::btnMoveUpClick()
{
    const int row = selectedRow(lbDestination);
    if (row < 1)
        return;
    m_destination.move(row, row - 1);
    selectRow(lbDestination, row - 1);
}

void TfrmSelection::btnMoveDownClick()
{
    const int row = selectedRow(lbDestination);
    if (row < 0 || row + 1 >= m_destination.count())
        return;
    m_destination.move(row, row + 1);
    selectRow(lbDestination, row + 1);
}

bool TfrmSelection::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == lbSource->viewport()) {
            platform::guarded([this] { btnAddRecClick(true); });
            return true;
        }
        if (watched == lbDestination->viewport()) {
            platform::guarded([this] { btnRemoveRecClick(true); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ShowSelection(const QString &Caption, qint32 Limit, bool Sorted, const StringList &Source,
                   StringList &Destination, qint32 HelpContext)
{
    // Freed on every path, also when filling it fails. The active window is
    // only where it stacks: nothing of the caller's owns it.
    const std::unique_ptr<TfrmSelection> dlg = std::make_unique<TfrmSelection>(QApplication::activeWindow());
    dlg->HelpContext = HelpContext;
    EntryList &source = dlg->entries(dlg->lbSource);
    EntryList &destination = dlg->entries(dlg->lbDestination);

    source.setSorted(Sorted);
    source.clear();
    source.addAll(Source.entries());

    destination.setSorted(false);
    destination.clear();
    destination.addAll(Destination.entries());
    dlg->setCaptions(Caption, QStringLiteral("Selected") + QChar(13) + Caption);

    dlg->Limit = Limit;
    dlg->exec();

    // There is no cancel: however the dialog closed, its destination is the
    // new choice.
    Destination.clear();
    for (const EntryList::Entry &e : destination.entries())
        Destination.add(e.text, e.object);
}
