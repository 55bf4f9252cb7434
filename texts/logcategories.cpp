/*
 * Defines the log areas under the names that Qt's filter rules match.
 */
#include "texts/logcategories.h"

Q_LOGGING_CATEGORY(lcClient, "krv.client")
Q_LOGGING_CATEGORY(lcRdp, "krv.rdp")
Q_LOGGING_CATEGORY(lcReport, "krv.report")
Q_LOGGING_CATEGORY(lcFiles, "krv.files")
Q_LOGGING_CATEGORY(lcError, "krv.error")
Q_LOGGING_CATEGORY(lcPlugin, "krvrdpplugin")
