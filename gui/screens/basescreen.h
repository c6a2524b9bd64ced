// The base class of every screen: one full-size widget with the four frame
// widgets, a map of named parameters and a set of named markers, driven by
// the screen manager through its virtual operations.
//
// The frame: the status bar "statusBar" at the top, the info field
// "infoArea" under it, the content area "centralArea" (parent of the
// screen's own widgets) and the menu bar "menuBar" at the bottom, each in
// its screen area. The button bars connect their buttons to the screen's
// slots "on_<button id>_<signal>" by name; they recognise the screen by the
// class name "BaseScreen" in its class chain.
//
// Life cycle: the screen manager writes the parameters (among them
// "screenname") after creating the screen, then calls screenInit and
// changeLanguage; screenChildClosed when a screen above closes,
// screenDeinit before the screen is deleted, changeUserLevel when the user
// level changes. A derived screen calls the base version of screenInit
// (markers) and changeLanguage (headline).
//
// Event-loop thread only.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

class ContentRealm;
class InfoField;
class MenuBar;
class ScreenGeometryManager;
class StatusBar;

class BaseScreen : public QWidget
{
    Q_OBJECT

public:
    explicit BaseScreen(QWidget *parent = nullptr);
    ~BaseScreen() override;

    // The parameter "screenname".
    QString getScreenName() const;
    void setMarker(const QString &name, bool on);
    bool isMarker(const QString &name) const;

    // The parameter "screenheadline"; "breadcrumb" shows the breadcrumb.
    virtual QString getScreenHeadline() const;
    // The headlines of the screens from the nearest screen marked
    // "breadcrumb" up to this one, lowest first. A screen alone has none.
    virtual QStringList getBreadcrumb() const;
    // Sets the markers of the comma-separated parameter "screenmarkers"
    // (empty parts skipped, nothing trimmed).
    virtual void screenInit(const QVariantMap &params);
    virtual void screenChildClosed(const QVariantMap &result);
    virtual void screenDeinit();
    // Shows the headline in the info field: the breadcrumb when the headline
    // is "breadcrumb", else the headline as a translation key.
    virtual void changeLanguage();
    virtual void changeUserLevel(int level);

    const QVariantMap &getParameters() const { return parameters; }

protected:
    // Builds the four frame widgets; called once, by the constructor.
    void setupUi();

    ScreenGeometryManager *geometryManager = nullptr;
    // Written by the screen manager before screenInit.
    QVariantMap parameters;
    QMap<QString, bool> markers;

    ContentRealm *centralArea = nullptr;
    InfoField *infoArea = nullptr;
    StatusBar *statusBar = nullptr;
    MenuBar *menuBar = nullptr;

    friend class ScreenManager;
};
