/*
 * Shows one X-ray image full screen and lets the user turn, mirror, invert and grade it.
 * screenInit loads the image model, then builds the view, the overlays, the two panels and the
 * shared slider, in an order the later steps rely on. Tool buttons end in applyImageOperation,
 * which hands the operation to the model and lets the model's answer decide whether the view's
 * transform or the picture itself is renewed. Slider tools go a longer way: sliderOperation
 * collects the value, operationTimer delays its effect, and hiding the slider records the undo
 * entry. Save, Undo and the other tools therefore hide the slider before they do their own work.
 */
#include "imageeditorscreen.h"

#include <QDebug>
#include <QLabel>

#include <cmath>

#include "contentrealm.h"
#include "hiddeniconmenubar.h"
#include "icontextbutton.h"
#include "imagegraylinewidget.h"
#include "imagelutwidget.h"
#include "messagescreen.h"
#include "propertydatabase.h"
#include "screengeometrymanager.h"
#include "screenmanager.h"
#include "slider.h"
#include "xraypictureitem.h"
#include "zoomgraphicsview.h"

REGISTER_SCREEN(ImageEditorScreen)

namespace {

// The texts over the picture: white on a dark plate.
const QString PlateStyle = QStringLiteral(
    "QLabel{color: rgb(255,255,255); background-color: rgba(30,30,30,200); border-radius: 4px; padding: 1px 6px;}");

// The alarm library's importance of a warning.
const AM::IMPORTANCE WarningImportance = 4;

// Worked out on the first call and kept for the life of the program, so the returned reference
// stays valid. A later change of the screen geometry does not reach it, nor the two widths below.
const QPoint &TOPLEFT_IMAGELUT()
{
    static const QPoint point = (*ScreenGeometryManager::getInstance())(QPoint(10, 100), false);
    return point;
}

int WIDTH_IMAGELUT()
{
    static const int width = ScreenGeometryManager::getInstance()->scaleX(80);
    return width;
}

int WIDTH_IMAGEGRAYLINE()
{
    static const int width = ScreenGeometryManager::getInstance()->scaleX(80);
    return width;
}

// The id is the key by which nameButtons, buildPanels and setButtonUndoEnabled find the button
// again, so it must be spelled the same there.
MenuEntry entry(const char *id, const char *picture)
{
    const QString path = QString::fromLatin1(picture);
    return MenuEntry(QString::fromLatin1(id), QString(), QString(), QIcon(QPixmap(path)));
}

// A value times 1000 in single precision, to the nearest integer, halves up.
long thousandths(double value)
{
    // Lets sliderChanged compare two values without stumbling over rounding: 0.6 gives 600, and so
    // does a value that differs from it only in the last digits of a double.
    return static_cast<long>(std::floor(static_cast<float>(value * 1000.0) + 0.5f));
}

} // namespace

// OperationNone marks that no adjustment is open. sliderChanged and endSliderProcessing test for
// it, so it has to stand before the slider can report anything.
ImageEditorScreen::ImageEditorScreen(QWidget *parent) : FullScreen(parent)
{
    sliderOperation.type = Image::OperationNone;
    sliderOperation.value = 0.0;
    sliderOperation.previousValue = 0.0;
}

// Members are destroyed before the base class deletes the child widgets, so without the explicit
// delete the view would outlive the scene and the image model. The two overlays are children of
// the view and go with it; their pointers must not be used afterwards.
ImageEditorScreen::~ImageEditorScreen()
{
    // The view and its overlays go before the scene, the timer and the
    // image model they point at.
    delete imageView;
    imageView = nullptr;
}

// The steps depend on each other: the overlays need the view, the first zoom text needs the
// profile overlay, and the automatic operation needs the panels, the overlays and the hourglass. A
// failed load does not end the method; the screen is built completely, and closing the message
// closes it.
void ImageEditorScreen::screenInit(const QVariantMap &params)
{
    FullScreen::screenInit(params);
    const QString path = params.value(QStringLiteral("image")).toString();
    const QByteArray meta = params.value(QStringLiteral("meta")).toByteArray();
    if (!xrayImageView.setImage(path, meta)) {
        qDebug() << "screenInit"
                 << "Bild " << path << " kann nicht geladen werden!";
        openLoadFailureMessage();
    }
    qDebug() << "Image size:" << xrayImageView.image.size();
    qDebug() << "CentralArea size:" << centralArea->size();

    imageView = new ZoomGraphicsView(centralArea);
    // The same name as in the style sheet of checkBorderColor, whose rule is inherited by child
    // widgets and so also selects the view.
    imageView->setObjectName(QStringLiteral("ImageEditorScreen"));
    imageView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    imageView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No frame: the viewport covers the view, so the overlays (children of
    // the view) and the points they sample share one set of coordinates.
    imageView->setFrameShape(QFrame::NoFrame);
    imageView->setGeometry(centralArea->geometry());
    // A slide zooms at first, which matches the zoom button starting unchecked.
    imageView->setZoomOnSlide();

    scene.clear();
    if (xrayImageView.image.isNull()) {
        qDebug() << "screenInit"
                 << "Bild " << path << " ist leer! size=" << xrayImageView.image.size();
        // A file that cannot be loaded has told the user already.
        if (!failureShown)
            openLoadFailureMessage();
    }
    // The picture is made at the size shown, from the samples.
    pictureItem = new XrayPictureItem(&xrayImageView);
    // The scene takes ownership of the item. The item keeps a pointer to the image model, which is
    // a member and must outlive it.
    scene.addItem(pictureItem);
    imageView->setScene(&scene);
    // The metadata may open the image already turned or mirrored, so the orientation is applied
    // before anything is shown.
    applyViewTransform();

    lutWidget = new ImageLutWidget(imageView);
    lutWidget->move(TOPLEFT_IMAGELUT());
    lutWidget->resize(WIDTH_IMAGELUT(), WIDTH_IMAGELUT());
    // The window limits are ints and are clamped before the cast, which would otherwise wrap:
    // 70000 becomes 65535 and not 4464, and -1 becomes 0 and not 65535.
    lutWidget->setHistogram(xrayImageView.histogram,
                            static_cast<unsigned short>(qBound(0, xrayImageView.windowMin, 65535)),
                            static_cast<unsigned short>(qBound(0, xrayImageView.windowMax, 65535)));
    lutWidget->setLut(xrayImageView.displayLut);
    lutWidget->hide();

    grayLineWidget = new ImageGrayLineWidget(imageView);
    grayLineWidget->setGraphicsView(imageView);
    // A pointer into the model, not a copy: the overlay depends on xrayImageView staying alive.
    grayLineWidget->setImage(&xrayImageView.image);
    grayLineWidget->hide();
    grayLineWidget->resize(WIDTH_IMAGEGRAYLINE(), WIDTH_IMAGEGRAYLINE());

    // The zoom label and the slider do not exist yet, so this call only sets the background; their
    // text colour follows further down.
    checkBorderColor();
    buildPanels();

    zoomButton = new IconTextButton(centralArea, false);
    zoomButton->setObjectName(QStringLiteral("Zoom"));
    QIcon zoomIcon;
    // The On and Off pictures follow the checked state, so the button itself shows whether a slide
    // pans or zooms.
    zoomIcon.addPixmap(QPixmap(QStringLiteral("buttons:ZOOM_PRESSED.PNG")), QIcon::Normal, QIcon::On);
    zoomIcon.addPixmap(QPixmap(QStringLiteral("buttons:ZOOM.PNG")), QIcon::Normal, QIcon::Off);
    zoomButton->setIcon(zoomIcon);
    zoomButton->setGeometry(QRect(QPoint(10, 10), zoomButton->sizeHint()));
    zoomButton->setCheckable(true);
    zoomButton->setAccessibleName(tr("Verschieben"));
    connect(zoomButton, &QAbstractButton::clicked, this, &ImageEditorScreen::on_ButtonZoom_clicked);

    waitIndicator = new IconTextButton(centralArea, false);
    waitIndicator->setObjectName(QStringLiteral("Wait"));
    QIcon hourglass;
    hourglass.addPixmap(QPixmap(QStringLiteral("icons:auxiliar/SANDUHR.PNG")), QIcon::Normal, QIcon::On);
    waitIndicator->setIcon(hourglass);
    waitIndicator->resize(waitIndicator->sizeHint());
    waitIndicator->move(getCenterRect(QRect(QPoint(0, 0), centralArea->size()), waitIndicator->size()).topLeft());
    waitIndicator->setCheckable(false);
    waitIndicator->hide();

    zoomLabel = new QLabel(centralArea);
    QFont labelFont = parentWidget() ? parentWidget()->font() : font();
    labelFont.setPointSize((*geometryManager)(FontSize(7)));
    zoomLabel->setFont(labelFont);
    // The ratio stands over the picture, bright or dark: on a dark plate of
    // its own, in white, it reads over either (at least 5.9:1 over white).
    zoomLabel->setStyleSheet(PlateStyle);
    zoomLabel->setAlignment(Qt::AlignCenter);
    // The plate as large as the widest ratio, right of the zoom button and
    // level with it: on the small screen a plate of a fixed 164 pixels lay
    // over most of the picture's top.
    zoomLabel->setText(QStringLiteral("1:88.8"));
    // Measured with the sample text while it is set, and at least 32 pixels high.
    const QSize plate = zoomLabel->sizeHint().expandedTo(QSize(0, 32));
    const QRect zoomBox = zoomButton->geometry();
    // QRect::right() is the last column inside the button, hence the 1: a button at x = 10 that is
    // 64 wide ends at 73, and the gap starts at 74.
    zoomLabel->setGeometry(QRect(
        QPoint(zoomBox.right() + 1 + geometryManager->scaleX(8), zoomBox.center().y() - plate.height() / 2), plate));
    // Replaces the sample text by the real ratio. The call is needed because the signal is
    // connected only on the next line.
    zoomFactorChanged();
    connect(imageView, &ZoomGraphicsView::zoomChanged, this, &ImageEditorScreen::zoomFactorChanged);
    connect(imageView, &ZoomGraphicsView::positionChanged, this, &ImageEditorScreen::positionChanged);

    slider = new SliderWithLabel(centralArea, 0, 1200, 5000);
    const QSize central = centralArea->size();
    // Centred across: a quarter of the width stays free on either side, so an area 1024 wide gives
    // x = 256 and a width of 512.
    slider->setGeometry(int(central.width() * 0.25), int(central.height() * 0.65), int(central.width() * 0.5), 0);
    // Set before valueChanged is connected, so this starting position does not reach
    // sliderChanged.
    slider->slider()->setSliderValue(600);
    slider->label()->setStyleSheet(PlateStyle);
    slider->hide();
    // Made up for here, now that the label and the slider exist; checkBorderColor above found
    // neither.
    followBorderColor(xrayImageView.getAverageBorderColor());
    connect(slider, &SliderWithLabel::deactivated, this, &ImageEditorScreen::endSliderProcessing);
    connect(slider, &SliderWithLabel::valueChanged, this, &ImageEditorScreen::sliderChanged);
    // The timer is not single-shot; timeoutOperation stops it itself.
    connect(&operationTimer, &QTimer::timeout, this, &ImageEditorScreen::timeoutOperation);

    // View, buttons, hourglass and slider are siblings in the central area. The view goes to the
    // bottom so that it covers none of them, and the slider, raised last, lies on top.
    imageView->lower();
    waitIndicator->raise();
    slider->raise();

    bool ok = false;
    // A missing or non-numeric value leaves ok false and counts as off, as does "0"; "1" or any
    // greater number switches the automatic operation on.
    const int autoRotate =
        PropertyDatabase::getInstance()->find(QStringLiteral("variables/AutoRotateIntraImages")).value.toInt(&ok, 10);
    const bool autoRotation = ok && autoRotate > 0;
    qDebug() << "Autorotation: " << (autoRotation ? "true" : "false");
    if (autoRotation && xrayImageView.isOriginal()) {
        const int type = xrayImageView.objectSpecificOperation();
        if (type != Image::OperationNone) {
            qDebug() << "applying auto-object operation " << type;
            Image::Operation op;
            op.type = type;
            // Put on the undo stack like a tool the user tapped, so Undo can take the automatic
            // operation back.
            applyImageOperation(op, true);
        }
    }
    // Comes after the automatic operation, because a quarter turn swaps the sides that have to
    // fit.
    setInitialZoom();
}

// The tools sit in the top right corner and the controls in the bottom left, each 10 pixels from
// the edges. The position of a panel is derived from the size of its opening picture.
void ImageEditorScreen::buildPanels()
{
    const QSize central = centralArea->size();
    const QPixmap toolsPicture(QStringLiteral("buttons:MENUEDIT.PNG"));
    toolsBar = new HiddenIconMenuBar(QList<MenuEntry>(), toolsPicture,
                                     QPoint(central.width() - 10 - toolsPicture.width(), 10),
                                     QStringLiteral("MenuTools"), centralArea, false, 2, 0, true);
    QList<MenuEntry> tools{entry("ButtonRotate90CCW", "buttons:ROTATE90CCW.PNG"),
                           entry("ButtonRotate90CW", "buttons:ROTATE90CW.PNG"),
                           entry("ButtonRotate180", "buttons:ROTATE180.PNG"),
                           entry("ButtonProfiler", "buttons:PROFILER.PNG"),
                           entry("ButtonBrightness", "buttons:BRIGHTNESS.PNG"),
                           entry("ButtonContrast", "buttons:CONTRAST.PNG"),
                           entry("ButtonGamma", "buttons:GAMMA.PNG"),
                           entry("ButtonInvert", "buttons:INVERT.PNG"),
                           entry("ButtonMirrorH", "buttons:MIRRORH.PNG"),
                           entry("ButtonMirrorV", "buttons:MIRRORV.PNG")};
    toolsBar->setButtons(tools);

    const QPixmap ctrlPicture(QStringLiteral("buttons:MENUSAVE.PNG"));
    ctrlBar = new HiddenIconMenuBar(QList<MenuEntry>(), ctrlPicture,
                                    QPoint(10, central.height() - 10 - ctrlPicture.height()),
                                    QStringLiteral("MenuCtrl"), centralArea, true, 0, 1, true);
    QList<MenuEntry> controls{entry("ButtonHelp", "buttons:HELP.PNG"), entry("ButtonSave", "buttons:SAVE.PNG"),
                              entry("ButtonUndo", "buttons:UNDO.PNG"), entry("ButtonAbort", "buttons:ABORT.PNG")};
    ctrlBar->setButtons(controls);
    // Only now do both panels have their buttons; earlier the lookup by id would find none.
    nameButtons();
    toolsBar->show();
    // Nothing has been done yet. An automatic operation later in screenInit enables the button
    // through applyImageOperation.
    setButtonUndoEnabled(false);
    // Help has no text of its own yet.
    if (QAbstractButton *help = ctrlBar->button(QStringLiteral("ButtonHelp")))
        help->setEnabled(false);
}

// The table is built on each call and not kept static, so tr() uses the translation in force at
// that moment.
void ImageEditorScreen::nameButtons()
{
    // The panels' pictures with the names a screen reader and the program
    // tests tell them by.
    const struct {
        HiddenIconMenuBar *bar;
        const char *id;
        QString name;
    } names[] = {
        {toolsBar, "ButtonRotate90CCW", tr("Nach links drehen")},
        {toolsBar, "ButtonRotate90CW", tr("Nach rechts drehen")},
        {toolsBar, "ButtonRotate180", tr("Um 180° drehen")},
        {toolsBar, "ButtonProfiler", tr("Profil")},
        {toolsBar, "ButtonBrightness", tr("Helligkeit")},
        {toolsBar, "ButtonContrast", tr("Kontrast")},
        {toolsBar, "ButtonGamma", tr("Gamma")},
        {toolsBar, "ButtonInvert", tr("Invertieren")},
        {toolsBar, "ButtonMirrorH", tr("Waagerecht spiegeln")},
        {toolsBar, "ButtonMirrorV", tr("Senkrecht spiegeln")},
        {ctrlBar, "ButtonHelp", tr("Hilfe")},
        {ctrlBar, "ButtonSave", tr("Speichern")},
        {ctrlBar, "ButtonUndo", tr("Rückgängig")},
        {ctrlBar, "ButtonAbort", tr("Abbrechen")},
    };
    // An id that its panel does not know is skipped without a word, so an id changed in
    // buildPanels but not in the table leaves that button without a name.
    for (const auto &n : names)
        if (QAbstractButton *button = n.bar->button(QString::fromLatin1(n.id)))
            button->setAccessibleName(n.name);
    toolsBar->openButton()->setAccessibleName(tr("Werkzeuge"));
    ctrlBar->openButton()->setAccessibleName(tr("Speichern oder verwerfen"));
    for (HiddenIconMenuBar *bar : {toolsBar, ctrlBar})
        bar->closeButton()->setAccessibleName(tr("Schließen"));
}

// Fits the picture, as it is turned, into the whole screen and derives the zoom range from the
// same sizes. With a screen of 1024 x 600 and an image of 2000 x 1500 turned by 90 degrees, the
// sides become 1500 x 2000 and the zoom is min(0.683, 0.3) = 0.3.
void ImageEditorScreen::setInitialZoom()
{
    const QRect area = (*geometryManager)(AREA_SCREEN);
    const float aW = float(area.width());
    const float aH = float(area.height());
    float pw = float(xrayImageView.image.width());
    float ph = float(xrayImageView.image.height());
    if (pw <= 0.0f || ph <= 0.0f) {
        // Nothing to fit (the file could not be read): the view stays at 1:1.
        qDebug() << "Initial zoomfactor: " << imageView->getZoomFactor();
        // The zoom range and step are left alone too; with a side of 0 the ratios below would
        // divide by zero.
        return;
    }
    // Both sides are measured against the screen height, so the result is the same for every
    // quarter turn and the range need not change when the user turns the picture. In the example
    // above it is min(600 / 1500, 600 / 2000) = 0.3.
    const float minRatio = std::min(aH / ph, aH / pw);
    qDebug() << "min. Aspect ratio: " << minRatio << aH / pw;
    const int angle = Image::rotationAngleFromImageState(xrayImageView.imageOperations.imageState);
    qDebug() << "initial rotation: " << angle;
    // A quarter turn exchanges width and height on the screen, while the image in the model keeps
    // its own.
    if (angle == 90 || angle == 270)
        std::swap(pw, ph);
    const float zoom = std::min(aW / pw, aH / ph);
    imageView->setZoomFactor(zoom);
    qDebug() << "Initial zoomfactor: " << zoom;
    // The factor 0.7692308 is 1 / 1.3, so the lower limit lies one zoom step below the ratio. A
    // ratio of 0.3 gives a range from about 0.23 to 6.
    imageView->setZoomRange(minRatio * 0.7692308f, minRatio * 20.0f);
    imageView->setZoomStep(1.3f);
}

void ImageEditorScreen::openLoadFailureMessage()
{
    // Remembered so that screenInit, which finds an empty image right after a failed load, does
    // not open a second message.
    failureShown = true;
    MessageScreen::open(tr("Das Bild kann nicht geladen werden. Es ist defekt."), WarningImportance,
                        QStringLiteral("ButtonOk"));
}

void ImageEditorScreen::screenChildClosed(const QVariantMap &)
{
    // The empty map carries no "changedmeta", so the opener gets the same answer as after Abort.
    closeScreen(QVariantMap());
}

void ImageEditorScreen::applyViewTransform()
{
    const float z = imageView->getZoomFactor();
    // Built afresh from the zoom and the complete image state, and set without combining (false).
    // Repeated calls therefore do not add up, and an undone turn needs no inverse.
    const QTransform transform = QTransform(z, 0, 0, z, 0, 0) *
                                 Image::orientation(xrayImageView.imageOperations.imageState);
    imageView->setTransform(transform, false);
}

void ImageEditorScreen::rebuildPicture()
{
    waitIndicator->raise();
    waitIndicator->show();
    // Paints at once. update() would only queue the paint, and the hourglass would not appear
    // until the work below was over.
    waitIndicator->repaint();
    // The picture of what is on view is made while the hourglass shows;
    // the paint that follows finds it.
    pictureItem->prepare(pictureItem->deviceTransform(imageView->viewportTransform()), imageView->viewport()->size());
    pictureItem->update();
    // The histogram overlay draws the same display table as the picture, so it is renewed together
    // with it.
    lutWidget->setLut(xrayImageView.displayLut);
    waitIndicator->hide();
}

// Undo, the tools, the slider timer and the automatic operation all come through here. The type
// asked for and the type the model returns may differ; the display follows the returned one, and a
// result outside both branches leaves the picture as it is.
void ImageEditorScreen::applyImageOperation(Image::Operation op, bool addUndo)
{
    qDebug() << "applyImageOperation"
             << " operation no " << op.type;
    if (op.type == Image::OperationNone)
        return;
    const Image::Operation result = xrayImageView.applyImageOperation(op, addUndo);
    // Relies on the order of the enum: the mirrors and turns must stay together between
    // OperationMirrorH and OperationRotate90CW. They leave the samples alone, so a new view
    // transform is enough, but the profile line now lies over other pixels.
    if (result.type >= Image::OperationMirrorH && result.type <= Image::OperationRotate90CW) {
        applyViewTransform();
        grayLineWidget->refreshGrayLineWidget();
    } else if (result.type == Image::OperationLutChanged) {
        rebuildPicture();
    }
    checkBorderColor();
    update();
    // Without addUndo the button is left to the caller. While the slider is being moved the stack
    // may still be empty although sliderChanged has enabled Undo, and asking the stack here would
    // switch it off again.
    if (addUndo)
        setButtonUndoEnabled(!xrayImageView.isUndoStackEmpty());
}

void ImageEditorScreen::checkBorderColor()
{
    const int grey = xrayImageView.getAverageBorderColor();
    // arg() replaces every %1 at once, so a grey of 40 gives rgb(40,40,40).
    setStyleSheet(QStringLiteral("#ImageEditorScreen{background:rgb(%1,%1,%1);}").arg(grey));
    followBorderColor(grey);
}

void ImageEditorScreen::followBorderColor(int grey)
{
    // The zoom ratio and the slider's number stand on the border's grey:
    // dark text on a light border, light text on a dark one. Below 118 white
    // stands out more than black (either keeps a contrast of 4.5:1).
    const QColor text = grey < 118 ? Qt::white : Qt::black;
    for (QLabel *label : {zoomLabel, slider ? slider->label() : nullptr}) {
        // The first call, from screenInit, comes before either label exists.
        if (!label)
            continue;
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, text);
        label->setPalette(palette);
    }
}

void ImageEditorScreen::setButtonUndoEnabled(bool enabled)
{
    // The method is public and may be called before screenInit has built the panel.
    if (!ctrlBar)
        return;
    if (QAbstractButton *undo = ctrlBar->button(QStringLiteral("ButtonUndo")))
        undo->setEnabled(enabled);
}

void ImageEditorScreen::enableGrayLineWidget(bool enabled)
{
    if (enabled) {
        grayLineWidget->show();
        // Each time it is switched on, the profile starts from the middle of the screen and not
        // from where it was last left.
        grayLineWidget->moveGrayLineWidget(QPoint(width() / 2, height() / 2));
    } else {
        grayLineWidget->hide();
    }
}

bool ImageEditorScreen::isGrayLineWidgetEnabled() const
{
    // isVisible() is also false while the screen itself is hidden, so this tells what is on view
    // and not merely what was switched on.
    return grayLineWidget && grayLineWidget->isVisible();
}

// Applies the value reached so far without an undo entry; endSliderProcessing writes one for the
// whole adjustment. Stopping the timer keeps it from applying the same value again at each
// interval, and also serves the direct call from there.
void ImageEditorScreen::timeoutOperation()
{
    operationTimer.stop();
    applyImageOperation(sliderOperation, false);
}

// Closes the adjustment when the slider goes away. With gamma opened at 1.0, moved to 1.5 and then
// to 1.3, a single entry is made with the value 1.3 and the previous value 1.0.
void ImageEditorScreen::endSliderProcessing()
{
    qDebug() << "endSliderProcessing"
             << " Slider value: " << slider->slider()->value() << "func" << sliderOperation.type;
    // A change still waiting is applied first, so the model already has the final value when the
    // entry is added.
    if (operationTimer.isActive())
        timeoutOperation();
    if (sliderOperation.type != Image::OperationNone) {
        // One entry for the whole adjustment, when it changed anything.
        if (sliderOperation.value != sliderOperation.previousValue)
            xrayImageView.addToUndo(sliderOperation);
        sliderOperation = Image::Operation();
    }
    lutWidget->hide();
}

void ImageEditorScreen::sliderChanged(int position)
{
    // The slider also reports its value when it is laid out; without an
    // open adjustment that is no change of the user's.
    if (sliderOperation.type == Image::OperationNone)
        return;
    // The slider counts in whole steps: position 13 is a gamma of 1.3, position 57 a contrast or
    // brightness of 0.57. openSlider multiplies by the same 10 and 100, so the two must be changed
    // together.
    double value = position;
    if (sliderOperation.type == Image::OperationGamma)
        value = position / 10.0;
    else if (sliderOperation.type == Image::OperationContrast || sliderOperation.type == Image::OperationBrightness)
        value = position / 100.0;
    // A report of the value already held neither enables Undo nor restarts the delay.
    if (thousandths(value) == thousandths(sliderOperation.value))
        return;
    qDebug() << "sliderChanged"
             << " Slider value: " << position;
    // Enabled before there is an entry: a tap on Undo hides the slider first, and that records the
    // change it then takes back.
    setButtonUndoEnabled(true);
    sliderOperation.value = value;
    // start() on a running timer begins the interval again, so a steady drag applies nothing until
    // it rests.
    operationTimer.start(operationDelayMs);
}

void ImageEditorScreen::zoomFactorChanged()
{
    const float f = imageView->getZoomFactor();
    // Up to 1 the text reads as a reduction, above it as an enlargement: 0.25 gives "1:4.0", 1
    // gives "1:1.0" and 2.5 gives "2.5:1".
    const QString text = f <= 1.0f ? QStringLiteral("1:") + QString::number(1.0 / f, 'f', 1)
                                   : QString::number(f, 'f', 1) + QStringLiteral(":1");
    zoomLabel->setText(text);
    grayLineWidget->refreshGrayLineWidget();
}

void ImageEditorScreen::positionChanged()
{
    // After a pan other pixels lie under the profile line, although the overlay itself has not
    // moved.
    grayLineWidget->refreshGrayLineWidget();
}

// Switches by the view's mode and not by the button's checked state. The two agree because both
// start in zoom mode and change with each click; setChecked() from code would emit no clicked
// signal and part them.
void ImageEditorScreen::on_ButtonZoom_clicked()
{
    if (imageView->isMoveEnabled())
        imageView->setZoomOnSlide();
    else
        imageView->setMoveOnSlide();
}

void ImageEditorScreen::on_ButtonAbort_clicked()
{
    qDebug() << "called "
             << "on_ButtonAbort_clicked";
    // A change still waiting for its second is dropped.
    operationTimer.stop();
    closeScreen(QVariantMap());
}

void ImageEditorScreen::on_ButtonSave_clicked()
{
    qDebug() << "called "
             << "on_ButtonSave_clicked";
    // Hiding the slider applies and records a pending change first.
    slider->hide();
    ctrlBar->MenuCloseClicked();
    // Read only after the slider has been hidden, so the metadata includes the last adjustment.
    closeScreen({{QStringLiteral("changedmeta"), xrayImageView.getImageMeta()}});
}

void ImageEditorScreen::on_ButtonUndo_clicked()
{
    qDebug() << "called "
             << "on_ButtonUndo_clicked";
    // Ends an open adjustment and records it, so this Undo takes back that adjustment and not the
    // operation before it.
    slider->hide();
    // The control panel stays open: a second Undo, or Save right after it,
    // finds its button where it was. The panel's own time-out still closes
    // it, counted from the last tap in it.
    applyImageOperation(xrayImageView.undo(), false);
    // applyImageOperation was called without addUndo and left the button alone, so it is set here
    // from what remains on the stack.
    setButtonUndoEnabled(!xrayImageView.isUndoStackEmpty());
}

// Lends the one slider to gamma, contrast or brightness. Other types must not be passed: they
// would be read and scaled as brightness.
void ImageEditorScreen::openSlider(Image::OperationType type, const char *name)
{
    qDebug() << "called " << name;
    // Hiding closes the adjustment of the previous tool, which still needs the old
    // sliderOperation; this must happen before the fields are overwritten below.
    slider->hide();
    toolsBar->MenuCloseClicked();
    const Image::OperationSet &ops = xrayImageView.imageOperations;
    const double v = type == Image::OperationGamma      ? ops.gamma
                     : type == Image::OperationContrast ? ops.contrast
                                                        : ops.brightness;
    // The type is set before the range and position, because sliderChanged picks its divisor by it
    // as soon as the slider reports a value.
    sliderOperation.type = type;
    sliderOperation.value = v;
    // Kept unchanged until the slider hides, as the value to compare with and the one Undo returns
    // to.
    sliderOperation.previousValue = v;
    Slider *inner = slider->slider();
    // Gamma runs from 0.1 to 10.0 and so never reaches 0; contrast and brightness run from 0 to 1.
    inner->setMinimum(type == Image::OperationGamma ? 1 : 0);
    inner->setMaximum(100);
    inner->setRepeatStep(5);
    inner->setButtonStep(1);
    // The gamma reads as itself ("1,3"), the others as their position.
    slider->setLabelScale(type == Image::OperationGamma ? 10 : 1, type == Image::OperationGamma ? 1 : 0);
    const int position = static_cast<int>(v * (type == Image::OperationGamma ? 10.0 : 100.0));
    if (type == Image::OperationGamma)
        qDebug() << "gamma=" << v << " pos=" << position;
    inner->setSliderValue(position);
    slider->show();
    // Stays until endSliderProcessing hides it with the slider.
    lutWidget->show();
}

void ImageEditorScreen::on_ButtonBrightness_clicked()
{
    openSlider(Image::OperationBrightness, "on_ButtonBrightness_clicked");
}

void ImageEditorScreen::on_ButtonContrast_clicked()
{
    openSlider(Image::OperationContrast, "on_ButtonContrast_clicked");
}

void ImageEditorScreen::on_ButtonGamma_clicked()
{
    openSlider(Image::OperationGamma, "on_ButtonGamma_clicked");
}

void ImageEditorScreen::geometricOperation(Image::OperationType type, const char *name)
{
    qDebug() << "called " << name;
    // Puts an open adjustment on the undo stack before this operation, so that Undo takes them
    // back in the order they were made, last one first.
    slider->hide();
    // The tools panel stays open, so a second tap on the same tool turns,
    // mirrors or inverts again; its time-out counts from this tap.
    Image::Operation op;
    op.type = type;
    applyImageOperation(op, true);
}

void ImageEditorScreen::on_ButtonMirrorH_clicked()
{
    geometricOperation(Image::OperationMirrorH, "on_ButtonMirrorH_clicked");
}

void ImageEditorScreen::on_ButtonMirrorV_clicked()
{
    geometricOperation(Image::OperationMirrorV, "on_ButtonMirrorV_clicked");
}

void ImageEditorScreen::on_ButtonRotate90CW_clicked()
{
    geometricOperation(Image::OperationRotate90CW, "on_ButtonRotate90CW_clicked");
}

void ImageEditorScreen::on_ButtonRotate90CCW_clicked()
{
    geometricOperation(Image::OperationRotate90CCW, "on_ButtonRotate90CCW_clicked");
}

void ImageEditorScreen::on_ButtonRotate180_clicked()
{
    geometricOperation(Image::OperationRotate180, "on_ButtonRotate180_clicked");
}

void ImageEditorScreen::on_ButtonInvert_clicked()
{
    // Takes the same way as the turns although it is none: applyImageOperation goes by the type
    // the model returns, not by the button.
    geometricOperation(Image::OperationInvert, "on_ButtonInvert_clicked");
}

void ImageEditorScreen::on_ButtonProfiler_clicked()
{
    qDebug() << "called "
             << "on_ButtonProfiler_clicked";
    // Ends an open adjustment, which also removes the histogram overlay before the profile is
    // switched.
    slider->hide();
    toolsBar->MenuCloseClicked();
    enableGrayLineWidget(!isGrayLineWidgetEnabled());
}
