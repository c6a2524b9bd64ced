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
// (markers) and changeLanguage (info field).
//
// The info field shows the translation of the parameter "screeninfo"; a
// screen without that parameter, or with the value "breadcrumb", shows the
// breadcrumb: the headlines ("screenheadline") of the screens from the
// nearest one marked "breadcrumb" up to this one, joined by " > ".
//
// Event-loop thread only.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

class ContentRealm;
class QAbstractButton;
class QLabel;
class QTextEdit;
class InfoField;
class MenuBar;
class ScreenGeometryManager;
class StatusBar;

class BaseScreen : public QWidget {
    Q_OBJECT

public:
    explicit BaseScreen(QWidget *parent = nullptr);
    ~BaseScreen() override;

    // The parameter "screenname".
    QString getScreenName() const;
    void setMarker(const QString &name, bool on);
    bool isMarker(const QString &name) const;

    // The parameter "txtHelp": the key of the help text; empty when absent.
    virtual QString getHelpText() const;
    // The parameter "screeninfo" (also when empty) when present, else
    // "breadcrumb": the translation key of the info field, or the breadcrumb.
    virtual QString getInfoText() const;
    // The parameter "screenheadline": the screen's item of the breadcrumb.
    virtual QString getScreenHeadline() const;
    // The headlines of the screens from the nearest screen marked
    // "breadcrumb" up to this one, lowest first. A screen alone has none.
    virtual QStringList getBreadcrumb() const;
    // Sets the markers of the comma-separated parameter "screenmarkers"
    // (empty parts skipped, nothing trimmed).
    virtual void screenInit(const QVariantMap &params);
    virtual void screenChildClosed(const QVariantMap &result);
    virtual void screenDeinit();
    // Refreshes the info field: the breadcrumb when the info text is
    // "breadcrumb", else the info text as a translation key.
    virtual void changeLanguage();
    virtual void changeUserLevel(int level);

    const QVariantMap &getParameters() const { return parameters; }

    // The screen manager's operations with this screen as the first screen.
    BaseScreen *openScreen(const QString &screenString, const QVariantMap &params = QVariantMap());
    BaseScreen *replaceScreen(const QString &screenString, const QVariantMap &params = QVariantMap());
    BaseScreen *closeScreen(const QVariantMap &result = QVariantMap());
    BaseScreen *closeScreensToScreen(BaseScreen *to, const QVariantMap &result = QVariantMap());
    BaseScreen *closeScreensToMarker(const QString &marker, const QVariantMap &result = QVariantMap());

    // Hooks of the scripted self-tests. The mode is a set of bits:
    //   1 visible objects, 2 invisible objects (neither: all objects;
    //     2 alone: only invisible ones),
    //   4 the object name, also when empty,
    //   8 the object's own text (wins over 4).
    // Without 4 and 8 an object is listed by its name, or by its text when
    // it has no name.
    // Clicks (animateClick) every visible button below the screen whose
    // text, else object name, else common translation of the object name
    // equals the text. This and the two lists below see the rows of every
    // page of the screen's scroll lists: pages not built yet are built.
    void clickButton(const QString &text, int msec = 100);
    // Presses the button and releases it with a click msec later (a
    // disabled button is left alone).
    static void animateClick(QAbstractButton *button, int msec);
    // Whether a button pressed by animateClick is still held (its click
    // not yet delivered).
    static bool clickHeld();
    // One entry for each button below the screen that the mode selects.
    QStringList getAllButtonTexts(int mode) const;
    // One entry for each label, then for each text edit below the screen.
    QStringList getAllLabelTexts(int mode) const;

    enum TextMode : int { TEXTS_VISIBLE = 1, TEXTS_INVISIBLE = 2, TEXTS_NAME = 4, TEXTS_TEXT = 8 };

    // The plain text of a button, label or text edit.
    template <typename T> static QString getPlainTextOfObject(const T *object);
    // Whether the mode lists the object; its name or text in `out`.
    template <typename T> static bool getTextOfObject(const T *object, int mode, QString &out);

protected:
    // A change of the application's language calls changeLanguage; the
    // event goes no further.
    void changeEvent(QEvent *event) override;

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

template <> QString BaseScreen::getPlainTextOfObject<QAbstractButton>(const QAbstractButton *object);
template <> QString BaseScreen::getPlainTextOfObject<QLabel>(const QLabel *object);
template <> QString BaseScreen::getPlainTextOfObject<QTextEdit>(const QTextEdit *object);

template <typename T> bool BaseScreen::getTextOfObject(const T *object, int mode, QString &out)
{
    const bool visible = object->isVisible();
    bool listed;
    if (mode & TEXTS_VISIBLE)
        listed = visible || (mode & TEXTS_INVISIBLE);
    else
        listed = !((mode & TEXTS_INVISIBLE) && visible);
    if (!listed)
        return false;
    out = object->objectName();
    if (!(mode & TEXTS_TEXT) && (!out.isEmpty() || (mode & TEXTS_NAME)))
        return true;
    out = getPlainTextOfObject(object);
    return true;
}
