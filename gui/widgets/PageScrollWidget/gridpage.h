// A page that places its buttons in a grid of two columns, row by row,
// each row at least 50 pixels high.
#pragma once

#include "abstractpagewidget.h"

class QFrame;
class QGridLayout;
class QVBoxLayout;

class GridPage : public AbstractPageWidget {
    Q_OBJECT

public:
    explicit GridPage(QWidget *parent = nullptr);

    void createPageLayout(int, int) override {}
    void addPageItemWidget(QWidget *widget) override;
    AbstractPageWidget *create() override { return new GridPage(nullptr); }
    virtual QGridLayout *pageLayout();

private:
    int m_columnCount = 2;
    QVBoxLayout *m_outerLayout = nullptr;
    QFrame *m_frame = nullptr;
    QGridLayout *m_grid = nullptr;
};
