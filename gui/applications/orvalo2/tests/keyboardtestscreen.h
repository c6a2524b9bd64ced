// KeyboardTestScreen, a start screen of the program tests that drives the
// keyboard input screen as a user would: it registers the connector
// "PropConnector" over prop.ini and prop_user.ini of the application
// folder, reads the cases from the step file given with "-unittest=" and,
// for each case, opens "KeyboardInputScreen" by name above itself with the
// case's record (the property's record under "key", overlaid with the
// fields of "record") and parameters, taps the keys and buttons of "taps"
// and logs the field after each tap and what it gets back when the screen
// closes. After the last case it stops the connector (which writes the
// changes still queued for it) and reports success, so the self-tests run
// and the program ends.
//
// Step file: {"cases": [{"name": ..., "key": ..., "record": {...},
// "params": {...}, "taps": [107, "clear", "shot:name.png", ...]}]}. A tap is
// a key id of the keyboard, "clear" (the clear button) or "shot:" and a
// file name (a picture of the screen in the application folder).
#pragma once

#include <QJsonArray>

#include "baseinitscreen.h"

class FileConnector;

class KeyboardTestScreen : public BaseInitScreen {
    Q_OBJECT

public:
    explicit KeyboardTestScreen(QWidget *parent);
    void screenInit(const QVariantMap &params) override;
    void screenChildClosed(const QVariantMap &result) override;

private:
    void propertiesLoaded(bool succeeded);
    void runCase();
    void finish();

    FileConnector *m_connector = nullptr;
    QJsonArray m_cases;
    int m_next = 0;
    QString m_caseName;
    QString m_caseKey;
};
