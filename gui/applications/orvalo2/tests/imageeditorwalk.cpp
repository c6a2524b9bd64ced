/*
 * Drives the image editor through a list of named steps, each pairing an action with a condition
 * on the visible state. Conditions look at what is shown, at the editor's operation timer or at
 * the closing flag, so the walk follows the interface rather than fixed delays. The steps share
 * the editor pointer, set by the first one and cleared when the child screen closes; their order
 * therefore matters.
 */
#include "imageeditorwalk.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDebug>
#include <QJsonDocument>
#include <QLabel>

#include "hiddeniconmenubar.h"
#include "icontextbutton.h"
#include "imageeditorscreen.h"
#include "propertydatabase.h"
#include "screenmanager.h"
#include "slider.h"

REGISTER_SCREEN(ImageEditorWalkScreen)

namespace {

BaseScreen *activeScreen()
{
    return ScreenManager::getInstance()->getActiveScreen();
}

// A missing panel or button counts as not shown. A button inside a hidden panel does too, since
// isVisible() needs its ancestors visible.
bool shown(HiddenIconMenuBar *panel, const char *id)
{
    QAbstractButton *button = panel ? panel->button(QString::fromLatin1(id)) : nullptr;
    return button && button->isVisible();
}

} // namespace

ImageEditorWalkScreen::ImageEditorWalkScreen(QWidget *parent) : MenuWalkScreen(parent) {}

void ImageEditorWalkScreen::screenChildClosed(const QVariantMap &result)
{
    MenuWalkScreen::screenChildClosed(result);
    const QByteArray meta = result.value(QStringLiteral("changedmeta")).toByteArray();
    // Compact form puts the JSON on one line, and noquote() keeps its quotes unescaped.
    qDebug().noquote() << "walk changedmeta"
                       << (meta.isEmpty() ? QByteArray("none")
                                          : QJsonDocument::fromJson(meta).toJson(QJsonDocument::Compact));
    // From here the "save" condition relies on m_closed and never touches the editor.
    m_editor = nullptr;
    m_closed = true;
}

void ImageEditorWalkScreen::walk()
{
    m_steps = {
        {"open",
         [this] {
             const QString plate = PropertyDatabase::getInstance()->find(QStringLiteral("walk/editorimage")).value;
             // A failed cast leaves null, which the condition below rejects, so later steps can
             // use m_editor unchecked.
             m_editor = qobject_cast<ImageEditorScreen *>(
                 openScreen(QStringLiteral("ImageEditorScreen"), {{QStringLiteral("image"), plate}}));
         },
         [this] { return m_editor && activeScreen() == m_editor; }},
        {"tools", [this] { m_editor->clickButton(QStringLiteral("MenuTools"), 20); },
         [this] { return shown(m_editor->getToolsBar(), "ButtonContrast"); }},
        {"contrast", [this] { m_editor->clickButton(QStringLiteral("ButtonContrast"), 20); },
         [this] { return m_editor->getSlider()->isVisible(); }},
        {"arrow",
         [this] {
             // Handles pending layout and paint events before the picture is taken.
             QCoreApplication::sendPostedEvents();
             QCoreApplication::processEvents();
             // The picture is saved inside the log statement; dropping the statement drops the
             // file.
             qDebug() << "walk picture saved" << m_editor->grab().save(QStringLiteral("walk_imageeditor.png"), "PNG");
             qDebug().noquote() << "walk slider" << m_editor->getSlider()->label()->text();
             BaseScreen::animateClick(m_editor->getSlider()->slider()->rightButton(), 20);
         },
         [this] { return m_editor->getOperationTimer()->isActive(); }},
        // The change takes effect a second after the tap.
        {"second", [] {}, [this] { return !m_editor->getOperationTimer()->isActive(); }},
        {"controls",
         [this] {
             // Read once the timer has stopped, so that the tap's change is included.
             qDebug() << "walk contrast" << m_editor->getXrayImageView().imageOperations.contrast;
             m_editor->clickButton(QStringLiteral("MenuCtrl"), 20);
         },
         [this] { return shown(m_editor->getCtrlBar(), "ButtonSave"); }},
        {"save", [this] { m_editor->clickButton(QStringLiteral("ButtonSave"), 20); },
         [this] { return m_closed && activeScreen() == this; }},
        {"closed", [] { ScreenManager::getInstance()->closeScreensToScreen(nullptr); }, [] { return false; }},
    };
    runStep(0);
}
