// A read-only text view on a transparent background whose vertical scroll
// bar is the touch ScrollBar: an arrow moves one line, a page of the
// indicator is one widget height of text.
#pragma once

#include <QTextEdit>

class TextEditWidget : public QTextEdit
{
    Q_OBJECT

public:
    explicit TextEditWidget(QWidget *parent);

protected:
    void resizeEvent(QResizeEvent *event) override;
};
