// File transfer and firmware-update handlers.
#include "handlers.h"

namespace dezureva {

char g_filename[256] = "";


int set_file_open(RemoteDevice*, DCValue*) { return notAvailable("set_file_open"); }

int set_file_close(RemoteDevice*, DCValue*) { return notAvailable("set_file_close"); }

int get_filedata(RemoteDevice*, DCValue*) { return notAvailable("get_filedata"); }

int set_filedata(RemoteDevice*, DCValue*) { return notAvailable("set_filedata"); }

int get_filesize(RemoteDevice*, DCValue*) { return notAvailable("get_filesize"); }

int get_filen(RemoteDevice*, DCValue*) { return notAvailable("get_filen"); }

int set_updateFilename(RemoteDevice*, DCValue*) { return notAvailable("set_updateFilename"); }

int get_updateInfo(RemoteDevice*, DCValue*) { return notAvailable("get_updateInfo"); }

int set_performUpdate(RemoteDevice*, DCValue*) { return notAvailable("set_performUpdate"); }

} // namespace dezureva
