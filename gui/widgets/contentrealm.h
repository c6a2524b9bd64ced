// The panel between the info field and the menu bar ("centralArea" in the
// content area) that holds each screen's own content. Its background comes
// from the application style sheet.
#pragma once

#include <QWidget>

class ContentRealm : public QWidget {
    Q_OBJECT

public:
    explicit ContentRealm(QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
};
