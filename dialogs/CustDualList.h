#pragma once

// Unit CustDualList: the modal fund picker. On the left a grid of every fund
// of the fund table (code and description), on the right the descriptions
// chosen so far. A fund is known in the list by its description alone.

#include "data/Table.h"
#include "dialogs/StringList.h"

#include <QDialog>
#include <QHash>
#include <memory>

namespace Ui {
class TfrmFundSelection;
}
class FundTableModel;

class TfrmFundSelection : public QDialog {
    Q_OBJECT
public:
    explicit TfrmFundSelection(QWidget *parent = nullptr);
    ~TfrmFundSelection() override;

    // The fund table (AWCBTABL through ZEL_DATA), only read; and the
    // grid's rows taken from it.
    data::Table tblFund;
    FundTableModel *dsFund = nullptr;
    // The most descriptions the list may hold; -1 means no limit. Set by
    // ShowFundSelection before the dialog is shown.
    qint32 Limit = -1;

    // Handlers under their form names.
    void FormShow();
    void UpdateButtons();
    void MoveSelected(const QString &Description);
    void btnAddRecClick();
    void btnAddAllRecClick();
    void btnRemoveRecClick();
    void btnRemoveAllRecClick();

    // The destination list: appending keeps the case-blind index of its
    // texts, so that a duplicate is found without a walk of the list.
    void AppendDestination(const QString &text);
    QStringList DestinationTexts() const;
    // Entries in the destination, those still to be shown included.
    int DestinationCount() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void RemoveDestinationRow(int row);
    void ClearDestination();
    // Add and Add all gather their entries and show them in one go at the
    // end: each step then costs a hash look-up, not a row of the list.
    void BeginAdding();
    void EndAdding();

    std::unique_ptr<Ui::TfrmFundSelection> ui;
    // Case-folded text of the destination entries, and how many hold it.
    QHash<QString, int> m_chosen;
    bool m_shown = false;
    bool m_adding = false;
    QStringList m_pending;
};

// Runs the fund picker modally over Funds, which is rewritten in place however
// the dialog is closed. An error raised before the dialog shows reaches the
// caller; the dialog is freed on every path.
void ShowFundSelection(qint32 Limit, StringList &Funds);
