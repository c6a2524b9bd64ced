// The pages of a paged scroller: each page holds a fixed number of buttons
// and is one row of the scroller's list. IPageWidget is what the scroller
// asks of a page; AbstractPageWidget gives every operation a default that
// does nothing, so a page class overrides what it needs. The scroller makes
// further pages by asking its template page to create() one.
#pragma once

#include <QDebug>
#include <QLayout>
#include <QString>
#include <QWidget>

class IPageWidget {
public:
    virtual ~IPageWidget() = default;
    virtual void setPageText(QString text) = 0;
    virtual void addPageItemWidget(QWidget *widget) = 0;
    // The layout that carries the page's buttons.
    virtual QLayout *layout() = 0;
};

class AbstractPageWidget : public QWidget, public IPageWidget {
    Q_OBJECT

public:
    explicit AbstractPageWidget(QWidget *parent = nullptr) : QWidget(parent) {}

    // Prepares an empty page for count buttons of the given height.
    virtual void createPageLayout(int, int) {}
    void setPageText(QString) override {}
    // The plain page adds nothing: the widget keeps its parent and
    // visibility.
    void addPageItemWidget(QWidget *) override { qDebug() << "AbstractPageWidget::setPageItem"; }
    // A new empty page of the same class, without parent, owned by the
    // caller; null for a page class that makes none.
    virtual AbstractPageWidget *create() { return nullptr; }
    QLayout *layout() override { return nullptr; }
};
