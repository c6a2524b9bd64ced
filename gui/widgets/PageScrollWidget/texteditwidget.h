// A read-only text view on a transparent background whose vertical scroll
// bar is the touch ScrollBar: a page of the indicator is one view of text,
// and an arrow turns one page, so that a long report is read page by page
// and the indicator ("3/14") follows each tap.
#pragma once

#include <QTextEdit>

class TextEditWidget : public QTextEdit {
    Q_OBJECT

public:
    explicit TextEditWidget(QWidget *parent);

protected:
    void resizeEvent(QResizeEvent *event) override;
};
