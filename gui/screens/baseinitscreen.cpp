#include "baseinitscreen.h"

BaseInitScreen::BaseInitScreen(QWidget *parent) : BaseScreen(parent) {}
