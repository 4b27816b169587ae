// The search dialog: the mailboxes, senders and recipients to search on the left, the results, the
// paging buttons and the mail shown on the right. Its handlers live in SearchFormPresenter; the
// window only copies the user's checks in and the presenter's lists out.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

#include "ui/ServerWaitPanel.h"
#include "ui/presenters/SearchFormPresenter.h"

class QGroupBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace juv {

class TSearchBoxForm : public QDialog {
    Q_OBJECT
public:
    // searchText gives the text of the main window's search box at each use.
    TSearchBoxForm(const SearchServices& services, std::function<std::string()> searchText, QWidget* parent = nullptr);

    SearchFormPresenter& Presenter() { return presenter_; }
    // Draws the presenter's check lists, results and shown mail as they stand, for a presenter filled
    // outside the window's handlers (which draw what they change themselves).
    void ShowState();

    QGroupBox* GroupBox2;
    QTreeWidget* ListViewMailBox;
    QTreeWidget* ListViewFrom;
    QTreeWidget* ListViewTo;
    QPushButton* ButtonSearch;
    QGroupBox* GroupBox1;
    QLabel* LabelSearch;
    QTreeWidget* ListViewSearch;
    QFrame* Panel2;
    QPushButton* ButtonMore;
    QPushButton* ButtonLess;
    QFrame* Panel1;
    QLabel* LabelFrom;
    QLabel* LabelObject;
    QLabel* LabelTo;
    QLabel* LabelCC;
    QLabel* LabelDate;
    QPlainTextEdit* MemoMessage;
    // Made before the presenter, which waits through it.
    ServerWaitPanel* PanelWaiting;

    // Closing empties the results.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* BuildCheckLists();
    QWidget* BuildResults();
    void ButtonSearchClick();
    // Runs a paging or search handler and shows its page.
    void RunPage(const std::function<void()>& handler);
    void ListViewSearchClick();
    void ShowCheckLists();
    void ShowResults();
    void ShowMail();
    void Repaint();

    UserDialogs& userDialogs_;
    SearchFormPresenter presenter_;
};

extern TSearchBoxForm* SearchBoxForm;

}  // namespace juv
