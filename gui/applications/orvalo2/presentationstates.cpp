// The presentation states of the image metadata JSON: which display state
// an image opens with, and the user's state written back as "USER".
//
// "PresentationStates" holds operation sets tagged "ORIGINAL" (what the
// stored pixels stand for), "INITIAL" (the controller's proposal) and
// "USER" (the user's last save). The image opens in ORIGINAL + USER, else
// ORIGINAL + INITIAL, else ORIGINAL; a "PixelIntensityRelationshipSign"
// (or, when that is missing, the misspelt "PixelIntensyRelationshipSign")
// of 1 or more inverts the ORIGINAL base. The user's state is stored
// relative to the base, so that reopening gives what was saved.

#include "xrayimageview.h"

#include <QtDebug>

#include "jsonconv.h"

namespace {

// A gamma, brightness or contrast: the default when missing or null or
// outside the range.
double adjustment(const Json::Value &state, const char *key, double fallback, double min, double max)
{
    const Json::Value &v = Json::member(state, key);
    if (v.isNull())
        return fallback;
    const double d = Json::asDouble(v);
    return d >= min && d <= max ? d : fallback;
}

double share(const Json::Value &state, const char *key)
{
    const Json::Value &v = Json::member(state, key);
    return v.isNull() ? 0.0 : Json::asDouble(v);
}

} // namespace

Image::OperationSet XrayImageView::getImageOperationsFromPresentationState(const Json::Value &state) const
{
    qDebug() << "Rotation: " << Json::asInt(Json::member(state, "Rotation"));
    qDebug() << "Mirror: " << Json::asString(Json::member(state, "MirrorMode")).c_str();
    const std::string mode = Json::asString(Json::member(state, "WindowingMode"));
    qDebug() << "getImageOperationsFromPresentationState"
             << "Windowing mode is " << mode.c_str();
    if (mode == "AUTOMATIC")
        qDebug() << "getImageOperationsFromPresentationState"
                 << "Windowing mode AUTO found " << mode.c_str();
    else if (mode == "STATIC")
        qDebug() << "getImageOperationsFromPresentationState"
                 << "Windowing mode " << mode.c_str() << "is not supported.";
    else
        qDebug() << "getImageOperationsFromPresentationState"
                 << "no windowing mode selected ('" << mode.c_str() << "'), selecting AUTOMATIC";
    const Image::OperationSet set = operationsOfState(state);
    dumpImageOperations(set);
    return set;
}

Image::OperationSet XrayImageView::savedView(const QByteArray &metadata)
{
    Json::Value meta;
    if (metadata.isEmpty() || !Json::parseText(metadata.toStdString(), meta) || !meta.isObject())
        return Image::OperationSet();
    const Json::Value *chosen = nullptr;
    const Json::Value &states = Json::member(meta, "PresentationStates");
    if (states.isArray()) {
        for (Json::ArrayIndex i = 0; i < states.size(); ++i) {
            const Json::Value &state = Json::element(states, i);
            const std::string type = Json::asString(Json::member(state, "PresentationStateType"));
            if (type == "USER")
                chosen = &state;
            else if (type == "INITIAL" &&
                     (!chosen || Json::asString(Json::member(*chosen, "PresentationStateType")) != "USER"))
                chosen = &state;
        }
    }
    return chosen ? operationsOfState(*chosen) : Image::OperationSet();
}

Image::OperationSet XrayImageView::operationsOfState(const Json::Value &state)
{
    Image::OperationSet set;
    const int rotation = Json::asInt(Json::member(state, "Rotation"));
    const int degrees = ((rotation % 360) + 360) % 360;
    if (degrees == 90 || degrees == 180 || degrees == 270)
        set.imageState = degrees / 90;

    const std::string mirror = Json::asString(Json::member(state, "MirrorMode"));
    if (mirror == "HORIZONTAL")
        set.imageState = Image::composeStates(set.imageState, 4);
    else if (mirror == "VERTICAL")
        set.imageState = Image::composeStates(set.imageState, 6);

    set.invert = Json::asBool(Json::member(state, "Invert"));
    set.gamma = adjustment(state, "Gamma", 1.0, 0.01, 10.0);
    set.brightness = adjustment(state, "Brightness", 0.5, 0.0, 100.0);
    set.contrast = adjustment(state, "Contrast", 0.5, 0.0, 100.0);

    const std::string mode = Json::asString(Json::member(state, "WindowingMode"));
    if (mode == "AUTOMATIC") {
        set.windowing = Image::WindowingAutomatic;
        set.low = share(state, "LimitLow");
        set.high = share(state, "LimitHigh");
    } else if (mode == "STATIC") {
        // The static window is not supported: the whole sample range.
        set.windowing = Image::WindowingNone;
    } else {
        set.windowing = Image::WindowingAutomatic;
    }
    return set;
}

void XrayImageView::setPresentationStateFromImageOperations(Json::Value &target, const Image::OperationSet &set) const
{
    static const char *fn = "setPresentationStateFromImageOperations";
    target = Json::Value(Json::objectValue);
    if (set.invert) {
        target["Invert"] = true;
        qDebug() << fn << "Invert" << true;
    }
    int angle = Image::rotationAngleFromImageState(set.imageState);
    if (set.imageState > 3) {
        // Read back, the turn comes before the mirror: a mirror image turned
        // by r quarters is written as the turn by -r, then the mirror.
        angle = (360 - angle) % 360;
        target["MirrorMode"] = "HORIZONTAL";
        qDebug() << fn << "MirrorMode"
                 << "HORIZONTAL";
    }
    if (angle != 0) {
        target["Rotation"] = angle;
        qDebug() << fn << "Rotation" << angle;
    }
    // Always written: a brightness or contrast of 0 is a value of its own.
    target["Gamma"] = set.gamma;
    target["Brightness"] = set.brightness;
    target["Contrast"] = set.contrast;
    qDebug() << fn << "Gamma" << set.gamma << "Brightness" << set.brightness << "Contrast" << set.contrast;
    if (set.windowing == Image::WindowingAutomatic) {
        target["WindowingMode"] = "AUTOMATIC";
        target["LimitLow"] = set.low;
        target["LimitHigh"] = set.high;
        qDebug() << fn << "WindowingMode"
                 << "AUTOMATIC"
                 << "LimitLow" << set.low << "LimitHigh" << set.high;
    } else if (set.windowing == Image::WindowingNone) {
        // Without the key the state would reopen with automatic windowing.
        target["WindowingMode"] = "STATIC";
        qDebug() << fn << "WindowingMode"
                 << "STATIC";
    }
}

bool XrayImageView::setImage(const QString &path, const QByteArray &metadata)
{
    qDebug() << "setImage"
             << "with metadata";
    if (!loadImage(path)) {
        qDebug() << "setImage"
                 << "failed to load image!";
        return false;
    }
    if (metadata.isEmpty()) {
        qDebug() << "setImage"
                 << "no metainformation";
        // The tables of the state in force (the default set for a new
        // view), so that the picture and later adjustments show the image.
        calculateWindow();
        calculateLut();
        pixmapOutdated = true;
        return true;
    }

    metaData = Json::Value();
    const bool parsed = Json::parseText(metadata.toStdString(), metaData);
    qDebug() << "parsing Json Metadata: " << (parsed ? "true" : "false");

    originalIndex = initialIndex = userIndex = -1;
    // The lookups enter missing keys as null, as the saved text shows.
    const Json::Value &states = Json::member(metaData, "PresentationStates");
    if (states.isArray()) {
        for (Json::ArrayIndex i = 0; i < states.size(); ++i) {
            const std::string type = Json::asString(Json::member(Json::element(states, i), "PresentationStateType"));
            int *index = type == "ORIGINAL"  ? &originalIndex
                         : type == "INITIAL" ? &initialIndex
                         : type == "USER"    ? &userIndex
                                             : nullptr;
            if (!index)
                continue;
            *index = static_cast<int>(i);
            qDebug() << "found presentation state " << type.c_str() << "index=" << i;
        }
    }

    originalSet = Image::OperationSet();
    if (originalIndex >= 0) {
        qDebug() << "setImage"
                 << "getting data for "
                 << "ORIGINAL";
        originalSet = getImageOperationsFromPresentationState(Json::element(states, originalIndex));
    }

    const Json::Value *sign = &Json::member(metaData, "PixelIntensityRelationshipSign");
    if (sign->isNull())
        sign = &Json::member(metaData, "PixelIntensyRelationshipSign");
    const int relation = Json::asInt(*sign);
    qDebug() << "RelationSign:" << relation;
    if (relation >= 1)
        originalSet.invert = !originalSet.invert;
    else
        qDebug() << "nothing to do for RelationSign!";

    if (userIndex >= 0) {
        qDebug() << "setImage"
                 << "using view "
                 << "USER";
        imageOperations = originalSet + getImageOperationsFromPresentationState(Json::element(states, userIndex));
    } else if (initialIndex >= 0) {
        qDebug() << "setImage"
                 << "using view "
                 << "INITIAL";
        imageOperations = originalSet + getImageOperationsFromPresentationState(Json::element(states, initialIndex));
    } else {
        qDebug() << "setImage"
                 << "no initial view defined, using view "
                 << "ORIGINAL";
        imageOperations = originalSet;
    }
    qDebug() << "setImage"
             << "resulting image operations";
    dumpImageOperations(imageOperations);
    calculateWindow();
    calculateLut();
    undoStack.clear();
    pixmapOutdated = true;
    return true;
}

QByteArray XrayImageView::getImageMeta()
{
    qDebug() << "getImageMeta";
    qDebug() << "getImageMeta"
             << "imageOperations";
    dumpImageOperations(imageOperations);
    qDebug() << "getImageMeta"
             << "originalSet";
    dumpImageOperations(originalSet);
    const Image::OperationSet user = imageOperations - originalSet;
    qDebug() << "getImageMeta"
             << "userOperations";
    dumpImageOperations(user);

    Json::Value entry;
    setPresentationStateFromImageOperations(entry, user);
    entry["PresentationStateType"] = "USER";

    Json::Value &states = Json::member(metaData, "PresentationStates");
    if (!states.isArray()) {
        if (!states.isNull())
            qDebug() << "getImageMeta"
                     << "PresentationStates is no list, replaced";
        states = Json::Value(Json::arrayValue);
        userIndex = -1;
    }
    if (userIndex < 0 || static_cast<Json::ArrayIndex>(userIndex) >= states.size()) {
        userIndex = static_cast<int>(states.size());
        states.append(entry);
    } else {
        states[static_cast<Json::ArrayIndex>(userIndex)] = entry;
    }
    Json::StyledWriter writer;
    return QByteArray::fromStdString(writer.write(metaData));
}
