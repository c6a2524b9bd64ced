// A start screen: it reports with initDone(bool) whether the application
// came up; the application waits for that verdict before it runs.
//
// Event-loop thread only.
#pragma once

#include "basescreen.h"

class BaseInitScreen : public BaseScreen
{
    Q_OBJECT

public:
    explicit BaseInitScreen(QWidget *parent = nullptr);

signals:
    void initDone(bool succeeded);
};
