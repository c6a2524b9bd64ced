// An operative screen without info field: its content area reaches up to
// the status bar. The frame of the image processor.
//
// Event-loop thread only.
#pragma once

#include "operativescreen.h"

class StorybookScreen : public OperativeScreen {
    Q_OBJECT

public:
    explicit StorybookScreen(QWidget *parent = nullptr);
};
