// The page of every paged list: its buttons stacked top to bottom in slots
// of a fixed height with equal stretch between them. A page that is not
// full keeps its empty slots, so its buttons stand where they would stand
// on a full page.
#pragma once

#include "abstractpagewidget.h"

class Ui_DefaultPage;

class DefaultPage : public AbstractPageWidget {
    Q_OBJECT

public:
    explicit DefaultPage(QWidget *parent = nullptr);
    ~DefaultPage() override;

    // count slots of `height` pixels with stretch between them; the next
    // button goes into the first slot.
    void createPageLayout(int count, int height) override;
    void setPageText(QString) override {}
    // Puts the widget into the next slot, at the slot's height (a null
    // widget is ignored).
    void addPageItemWidget(QWidget *widget) override;
    AbstractPageWidget *create() override { return new DefaultPage(nullptr); }
    // The frame's layout, which carries the buttons.
    QLayout *layout() override;

private:
    Ui_DefaultPage *m_ui;
    int m_insertPosition = 0;
};
