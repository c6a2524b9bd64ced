// The full-screen viewer and editor of one X-ray image, "ImageEditorScreen".
//
// Parameters: "image" (the path of a local copy of the 16-bit PNG file) and
// "meta" (the image's metadata JSON, whose presentation states say how the
// image opens). The screen closes with {"changedmeta": the metadata with
// the user's state as its "USER" presentation state} on Save, and with an
// empty result on Abort or when the message about a broken file is
// confirmed. It writes nothing to the controller itself.
//
// The image lies in a view that a slide zooms or, with the zoom button on,
// pans. Two slide-out panels hold the tools (turn, mirror, invert, gamma,
// contrast, brightness, profile) and the controls (help, save, undo,
// abort). The scene always holds the unturned picture: turning and
// mirroring are the view's transform, so scene coordinates stay the
// image's pixel coordinates. The one full-size copy of the image is its
// samples: the picture is made from them at the size shown
// (XrayPictureItem), for the part on view. Gamma, contrast and brightness share one
// slider; its changes take effect one second after the last one, and each
// adjustment (from opening the slider until it hides) makes one undo
// entry. The histogram overlay shows while the slider is open; the
// profile overlay is toggled by its tool.
//
// Texts in the translation context "ImageEditorScreen". Event-loop thread
// only.
#pragma once

#include <QGraphicsScene>
#include <QTimer>

#include "fullscreen.h"
#include "imageoperations.h"
#include "xrayimageview.h"

class HiddenIconMenuBar;
class IconTextButton;
class ImageGrayLineWidget;
class ImageLutWidget;
class QLabel;
class SliderWithLabel;
class XrayPictureItem;
class ZoomGraphicsView;

class ImageEditorScreen : public FullScreen {
    Q_OBJECT

public:
    explicit ImageEditorScreen(QWidget *parent = nullptr);
    ~ImageEditorScreen() override;

    void screenInit(const QVariantMap &params) override;
    // Whatever the child (the load-failure message) answers, the editor
    // closes with an empty result.
    void screenChildClosed(const QVariantMap &result) override;

    // Applies the operation to the image model, onto the undo stack when
    // addUndo is set, and shows the result.
    void applyImageOperation(Image::Operation op, bool addUndo);
    // Paints the background in the grey of the image's border.
    void checkBorderColor();
    void setButtonUndoEnabled(bool enabled);
    void enableGrayLineWidget(bool enabled);
    bool isGrayLineWidgetEnabled() const;

    // What the tests look at.
    HiddenIconMenuBar *getToolsBar() const { return toolsBar; }
    HiddenIconMenuBar *getCtrlBar() const { return ctrlBar; }
    SliderWithLabel *getSlider() const { return slider; }
    IconTextButton *getZoomButton() const { return zoomButton; }
    ZoomGraphicsView *getImageView() const { return imageView; }
    QLabel *getZoomLabel() const { return zoomLabel; }
    const XrayImageView &getXrayImageView() const { return xrayImageView; }
    const Image::Operation &getSliderOperation() const { return sliderOperation; }
    QTimer *getOperationTimer() { return &operationTimer; }
    // A slider change takes effect this long after the last one (1000 ms; a
    // test that fires the timer itself sets a longer one).
    int getOperationDelay() const { return operationDelayMs; }
    void setOperationDelay(int ms) { operationDelayMs = ms; }
    ImageLutWidget *getLutWidget() const { return lutWidget; }
    ImageGrayLineWidget *getGrayLineWidget() const { return grayLineWidget; }
    IconTextButton *getWaitIndicator() const { return waitIndicator; }
    XrayPictureItem *getPictureItem() const { return pictureItem; }

protected slots:
    void timeoutOperation();
    void endSliderProcessing();
    void sliderChanged(int position);
    void zoomFactorChanged();
    void positionChanged();
    void on_ButtonZoom_clicked();
    void on_ButtonAbort_clicked();
    void on_ButtonSave_clicked();
    void on_ButtonUndo_clicked();
    void on_ButtonBrightness_clicked();
    void on_ButtonContrast_clicked();
    void on_ButtonGamma_clicked();
    void on_ButtonMirrorH_clicked();
    void on_ButtonMirrorV_clicked();
    void on_ButtonRotate90CW_clicked();
    void on_ButtonRotate90CCW_clicked();
    void on_ButtonRotate180_clicked();
    void on_ButtonInvert_clicked();
    void on_ButtonProfiler_clicked();

private:
    // Zoom, then the mirror and the turn of the image state, in place of
    // the view's transform.
    void applyViewTransform();
    // The picture of what is on view through the current display table,
    // the hourglass painted first.
    void rebuildPicture();
    void openLoadFailureMessage();
    // The zoom label's text colour for the background grey.
    void followBorderColor(int grey);
    // The buttons of the turn, mirror and invert tools.
    void geometricOperation(Image::OperationType type, const char *name);
    // The buttons of the slider tools.
    void openSlider(Image::OperationType type, const char *name);
    void buildPanels();
    // Accessible names for the panels' picture buttons.
    void nameButtons();
    void setInitialZoom();

    HiddenIconMenuBar *toolsBar = nullptr;
    HiddenIconMenuBar *ctrlBar = nullptr;
    SliderWithLabel *slider = nullptr;
    IconTextButton *zoomButton = nullptr;
    ZoomGraphicsView *imageView = nullptr;
    QGraphicsScene scene;
    XrayPictureItem *pictureItem = nullptr; // owned by the scene
    QLabel *zoomLabel = nullptr;
    XrayImageView xrayImageView;
    Image::Operation sliderOperation;
    QTimer operationTimer;
    int operationDelayMs = 1000;
    ImageLutWidget *lutWidget = nullptr;
    ImageGrayLineWidget *grayLineWidget = nullptr;
    IconTextButton *waitIndicator = nullptr;
    bool failureShown = false;
};
