#pragma once

// Unit DualList: the modal picker that moves entries between a source list
// and a destination list (used for the synods).

#include "dialogs/EntryList.h"
#include "dialogs/StringList.h"

#include <QDialog>
#include <QString>

#include <memory>

class QListView;

namespace Ui {
class TfrmSelection;
}

// Runs the picker modally over Destination, which is rewritten in place
// however the dialog is closed. Source is read only; the objects of its
// entries travel along with them. HelpContext is not used: there is no help
// file to open.
void ShowSelection(const QString &Caption, qint32 Limit, bool Sorted, const StringList &Source,
                   StringList &Destination, qint32 HelpContext);

class TfrmSelection : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSelection(QWidget *parent = nullptr);
    ~TfrmSelection() override;

    // The most entries the destination may hold; -1 means no limit. Set by
    // ShowSelection before the dialog is shown.
    qint32 Limit = -1;

    // The entries behind each list box (lbSource, lbDestination).
    EntryList &entries(const QListView *list);
    EntryList &sourceEntries() { return m_source; }
    EntryList &destinationEntries() { return m_destination; }
    // The selected row of a list box; -1 when nothing is selected.
    int selectedRow(const QListView *list) const;
    void selectRow(QListView *list, int row);

    // Sets a header's caption and names its list after it.
    void setCaptions(const QString &source, const QString &destination);

    void FormCreate();
    void FormShow();
    void UpdateButtons();
    void MoveSelected(QListView *FromList, QListView *ToList);

    void btnAddAllRecClick();
    // fromDoubleClick: the double-click on the source list, which moves only
    // a selected entry and is the one way to meet the limit message.
    void btnAddRecClick(bool fromDoubleClick = false);
    void btnRemoveRecClick(bool fromDoubleClick = false);
    void btnRemoveAllRecClick();
    void btnMoveUpClick();
    void btnMoveDownClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Repaints and selection signals of both lists wait until it is destroyed.
    class QuietLists;

    std::unique_ptr<Ui::TfrmSelection> ui;
    EntryList m_source;
    EntryList m_destination;
    bool m_shown = false;
};
