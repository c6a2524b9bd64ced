// ImageEditorWalkScreen, a start screen of the program tests: the walk of
// MenuWalkScreen (the connector "PropConnector" over prop.ini and
// prop_user.ini) through the image editor instead. It opens
// "ImageEditorScreen" by name on the plate named by "walk/editorimage",
// and with the self-test hooks (clickButton, animateClick) opens the tools
// panel, taps Contrast, the slider's right arrow, waits for the change to
// take effect, opens the control panel and taps Save. It keeps a picture
// with the slider open ("walk_imageeditor.png" in the application folder),
// logs the editor's result ("walk changedmeta <JSON>", or
// "walk changedmeta none"), then closes every screen, which ends the
// program.
#pragma once

#include <QVariantMap>

#include "menuwalk.h"

class ImageEditorScreen;

class ImageEditorWalkScreen : public MenuWalkScreen {
    Q_OBJECT

public:
    explicit ImageEditorWalkScreen(QWidget *parent);
    void screenChildClosed(const QVariantMap &result) override;

private:
    void walk() override;

    ImageEditorScreen *m_editor = nullptr;
    bool m_closed = false;
};
