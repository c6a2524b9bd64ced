// A screen whose content area covers the whole display: status bar, info
// field and menu bar are hidden. The frame of the start-up screen, the
// keyboard entry screen and the full-screen image views.
//
// Event-loop thread only.
#pragma once

#include "basescreen.h"
#include "contentrealm.h"
#include "infofield.h"
#include "menubar.h"
#include "statusbar.h"

class FullScreen : public BaseScreen {
    Q_OBJECT

public:
    explicit FullScreen(QWidget *parent = nullptr) : BaseScreen(parent)
    {
        centralArea->setGeometry(rect());
        infoArea->hide();
        statusBar->hide();
        menuBar->hide();
    }
};
