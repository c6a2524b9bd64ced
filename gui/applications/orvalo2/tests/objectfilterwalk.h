// ObjectFilterWalkScreen, a start screen of the program tests: the walk of
// MenuWalkScreen (the connector "PropConnector" over prop.ini and
// prop_user.ini) through the imaged objects instead. It loads the objects
// of "gui/ObjectSelection" into the object selection manager, opens the
// menu "ObjectsMenu" and taps its row "Objektfilter", which opens
// "ScannerObjectSelectionFilter"; it logs the record screen's rows
// ("walk filter rows ...", "walk filter in view ...": those on the first
// page) and saves it ("walk_objectfilter.png" in the application folder),
// pages to the switch "Zahn 17", taps it and "ButtonOk", and once
// prop_user.ini holds the switch logs the manager's answer for the object
// before and after ("walk objects HEAD.UPPER.17 <before> <after>"), then
// closes every screen, which ends the program.
#pragma once

#include "menuwalk.h"

class ObjectFilterWalkScreen : public MenuWalkScreen {
    Q_OBJECT

public:
    explicit ObjectFilterWalkScreen(QWidget *parent);

private:
    void walk() override;
};
