/*
 * A fund picker dialog. It loads the fund table into a grid model on its first show and keeps a
 * destination list of descriptions, with a case-folded count hash that refuses duplicates. Add and
 * Add all gather entries in m_pending between BeginAdding and EndAdding, so the list is filled in
 * one call. DestinationCount includes the pending entries, so limit checks stay correct during a
 * batch. ShowFundSelection seeds the list, sets Limit, runs the dialog modally and writes the list
 * back.
 */
#include "dialogs/CustDualList.h"

#include "ui_CustDualList.h"

#include "controls/ArrowGlyphs.h"
#include "controls/FormFonts.h"
#include "controls/FormPosition.h"
#include "data/Catalogue.h"
#include "dialogs/FundGrid.h"
#include "dialogs/FundGridAccessible.h"
#include "dialogs/FundTableModel.h"
#include "platform/ErrorHandler.h"

#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>

namespace {

QString caseKey(const QString &text)
{
    return text.toCaseFolded();
}

// True while a list of that many entries may take one more.
bool belowLimit(qint32 limit, int count)
{
    // For example, with a limit of 3, a count of 2 gives true and a count of 3 gives false. A
    // limit below -1 never allows another entry.
    return limit == -1 || count < limit;
}

} // namespace

TfrmFundSelection::TfrmFundSelection(QWidget *parent)
    // Single, fixed border with the system menu only.
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , ui(std::make_unique<Ui::TfrmFundSelection>())
{
    // Before the form makes the grid, whose interface is made with it.
    installFundGridAccessible();
    ui->setupUi(this);

    setFixedSize(576, 370);
    // The form file gives points; the suite's forms are laid out in pixels.
    setFont(PixelFont(QStringLiteral("Tahoma"), 11));
    CenterOnScreen(this);

    // The table is bound before FormShow opens it and loads the model.
    data::catalogue::bindToData(tblFund, data::catalogue::kFunds);
    dsFund = new FundTableModel(this);
    ui->dxFund->setFundModel(dsFund);
    ui->dxFund->setColumnProportions(107, 177);

    ui->lbDestination->setSelectionMode(QAbstractItemView::SingleSelection);
    ui->lbDestination->setDragDropMode(QAbstractItemView::NoDragDrop);
    ui->lbDestination->setEditTriggers(QAbstractItemView::NoEditTriggers);

    ui->btnAddAllRec->setIcon(ArrowIcon(ArrowGlyph::DoubleRight));
    ui->btnAddRec->setIcon(ArrowIcon(ArrowGlyph::Right));
    ui->btnRemoveRec->setIcon(ArrowIcon(ArrowGlyph::Left));
    ui->btnRemoveAllRec->setIcon(ArrowIcon(ArrowGlyph::DoubleLeft));

    using platform::connectGuarded;
    connectGuarded(ui->btnAddAllRec, &QToolButton::clicked, this, &TfrmFundSelection::btnAddAllRecClick);
    connectGuarded(ui->btnAddRec, &QToolButton::clicked, this, &TfrmFundSelection::btnAddRecClick);
    connectGuarded(ui->btnRemoveRec, &QToolButton::clicked, this, &TfrmFundSelection::btnRemoveRecClick);
    connectGuarded(ui->btnRemoveAllRec, &QToolButton::clicked, this, &TfrmFundSelection::btnRemoveAllRecClick);
    connectGuarded(ui->dxFund, &FundGrid::doubleClicked, this, &TfrmFundSelection::btnAddRecClick);
    connectGuarded(ui->lbDestination, &QListWidget::itemDoubleClicked, this,
                   &TfrmFundSelection::btnRemoveRecClick);
    // Closing accepts the dialog; there is no cancel path.
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

TfrmFundSelection::~TfrmFundSelection()
{
    // The fund table is closed when the dialog is destroyed.
    tblFund.close();
}

void TfrmFundSelection::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // m_shown makes FormShow run only on the first show.
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

void TfrmFundSelection::FormShow()
{
    try {
        if (!tblFund.active())
            tblFund.open();
        dsFund->load(tblFund);
    } catch (...) {
        // The grid stays empty; the entries passed in stay as they are.
        dsFund->clear();
        platform::showException(std::current_exception());
        return;
    }
    if (Limit != -1) {
        // A limit below -1 would leave nothing to stop at: it keeps none.
        const int keep = qMax(Limit, 0);
        // Rows are removed from the end, so the earliest entries stay, and RemoveDestinationRow
        // keeps m_chosen in step.
        while (ui->lbDestination->count() > keep)
            RemoveDestinationRow(ui->lbDestination->count() - 1);
    }
    if (dsFund->rowCount() > 0) {
        // Makes the first fund the current, selected row.
        const QModelIndex first = dsFund->index(0, FundTableModel::CodeColumn);
        ui->dxFund->selectionModel()->setCurrentIndex(
            first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    UpdateButtons();
}

void TfrmFundSelection::UpdateButtons()
{
    const int chosen = DestinationCount();
    // Adding needs fewer chosen entries than funds in the grid. For example, with five funds and
    // five chosen, Add is off even with no limit.
    const bool canAdd = chosen < dsFund->rowCount() && belowLimit(Limit, chosen);
    ui->btnAddRec->setEnabled(canAdd);
    ui->btnAddAllRec->setEnabled(canAdd);
    ui->btnRemoveRec->setEnabled(chosen > 0);
    ui->btnRemoveAllRec->setEnabled(chosen > 0);
}

void TfrmFundSelection::MoveSelected(const QString &Description)
{
    // The duplicate test ignores case, so "Bond Fund" is refused while "bond fund" is in the list.
    if (!m_chosen.contains(caseKey(Description)) && belowLimit(Limit, DestinationCount()))
        AppendDestination(Description);
    UpdateButtons();
}

void TfrmFundSelection::btnAddRecClick()
{
    // Every selected row is deselected; the descriptions go over in the
    // order the rows were selected.
    const QList<int> rows = ui->dxFund->selectedRowsInOrder();
    ui->dxFund->selectionModel()->clearSelection();
    BeginAdding();
    // The guard flushes the pending entries even when a step throws.
    const auto end = qScopeGuard([this] { EndAdding(); });
    for (int row : rows)
        MoveSelected(dsFund->description(row));
}

void TfrmFundSelection::btnAddAllRecClick()
{
    ui->dxFund->selectionModel()->clearSelection();
    BeginAdding();
    const auto end = qScopeGuard([this] { EndAdding(); });
    const int rows = dsFund->rowCount();
    for (int row = 0; row < rows; ++row)
        MoveSelected(dsFund->description(row));
}

void TfrmFundSelection::btnRemoveRecClick()
{
    const QList<QListWidgetItem *> selected = ui->lbDestination->selectedItems();
    if (!selected.isEmpty())
        RemoveDestinationRow(ui->lbDestination->row(selected.first()));
    UpdateButtons();
}

void TfrmFundSelection::btnRemoveAllRecClick()
{
    ClearDestination();
    UpdateButtons();
}

void TfrmFundSelection::AppendDestination(const QString &text)
{
    // During a batch the text waits in m_pending. m_chosen is updated at once, so a later
    // duplicate in the same batch is still caught.
    if (m_adding)
        m_pending.append(text);
    else
        ui->lbDestination->addItem(text);
    ++m_chosen[caseKey(text)];
}

int TfrmFundSelection::DestinationCount() const
{
    return ui->lbDestination->count() + int(m_pending.size());
}

void TfrmFundSelection::BeginAdding()
{
    m_adding = true;
}

void TfrmFundSelection::EndAdding()
{
    m_adding = false;
    if (!m_pending.isEmpty())
        ui->lbDestination->addItems(m_pending);
    m_pending.clear();
}

void TfrmFundSelection::RemoveDestinationRow(int row)
{
    // The key is taken before the item is deleted.
    const QString key = caseKey(ui->lbDestination->item(row)->text());
    delete ui->lbDestination->takeItem(row);
    // The entry is dropped at zero, so contains() tells exactly whether the list holds the text.
    if (--m_chosen[key] <= 0)
        m_chosen.remove(key);
}

void TfrmFundSelection::ClearDestination()
{
    ui->lbDestination->clear();
    // The hash is emptied together with the list, so the two stay in step.
    m_chosen.clear();
}

QStringList TfrmFundSelection::DestinationTexts() const
{
    QStringList out;
    out.reserve(ui->lbDestination->count());
    for (int i = 0; i < ui->lbDestination->count(); ++i)
        out.append(ui->lbDestination->item(i)->text());
    return out;
}

void ShowFundSelection(qint32 Limit, StringList &Funds)
{
    // The unique_ptr frees the dialog on every path, also when exec() throws.
    const auto dlg = std::make_unique<TfrmFundSelection>();
    // Entries are added directly, since no batch is open, and without a duplicate check. FormShow
    // later trims them to Limit.
    for (const StringList::Entry &entry : Funds.entries())
        dlg->AppendDestination(entry.text);
    dlg->Limit = Limit;
    dlg->exec();
    // No cancel: every way of closing keeps the changes.
    Funds.setTexts(dlg->DestinationTexts());
}

#include "moc_CustDualList.cpp"
