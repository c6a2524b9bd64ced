// Image, preview and image-pool handlers.
#include "handlers.h"

namespace dezureva {

int get_AppId(RemoteDevice*, DCValue*) { return notAvailable("get_AppId"); }

int set_AppId(RemoteDevice*, DCValue*) { return notAvailable("set_AppId"); }

int get_UserId(RemoteDevice*, DCValue*) { return notAvailable("get_UserId"); }

int set_UserId(RemoteDevice*, DCValue*) { return notAvailable("set_UserId"); }

int get_ImageId(RemoteDevice*, DCValue*) { return notAvailable("get_ImageId"); }

int set_ImageId(RemoteDevice*, DCValue*) { return notAvailable("set_ImageId"); }

int get_ExtHeader(RemoteDevice*, DCValue*) { return notAvailable("get_ExtHeader"); }

int set_ExtHeader(RemoteDevice*, DCValue*) { return notAvailable("set_ExtHeader"); }

int get_ImageMetaData(RemoteDevice*, DCValue*) { return notAvailable("get_ImageMetaData"); }

int set_ImageMetaData(RemoteDevice*, DCValue*) { return notAvailable("set_ImageMetaData"); }

int get_ImageList(RemoteDevice*, DCValue*) { return notAvailable("get_ImageList"); }

int get_SaImageList(RemoteDevice*, DCValue*) { return notAvailable("get_SaImageList"); }

int set_SaSelectImage(RemoteDevice*, DCValue*) { return notAvailable("set_SaSelectImage"); }

int get_SaImageMetaData(RemoteDevice*, DCValue*) { return notAvailable("get_SaImageMetaData"); }

int set_SaImageMetaData(RemoteDevice*, DCValue*) { return notAvailable("set_SaImageMetaData"); }

int set_SaImageRemove(RemoteDevice*, DCValue*) { return notAvailable("set_SaImageRemove"); }

int get_ImageData(RemoteDevice*, DCValue*) { return notAvailable("get_ImageData"); }

int get_PreviewData(RemoteDevice*, DCValue*) { return notAvailable("get_PreviewData"); }

int set_PreviewLength(RemoteDevice*, DCValue*) { return notAvailable("set_PreviewLength"); }

int set_PreviewHeight(RemoteDevice*, DCValue*) { return notAvailable("set_PreviewHeight"); }

int set_PreviewScale(RemoteDevice*, DCValue*) { return notAvailable("set_PreviewScale"); }

int set_PreviewMirrored(RemoteDevice*, DCValue*) { return notAvailable("set_PreviewMirrored"); }

} // namespace dezureva
