// Patient and operator data in texts that are logged.
//
// Session metadata, image metadata and the image-find configuration carry
// the names, identifiers and birth dates of patients and the names of the
// users who scanned them. Such values never reach a log line or a log
// datagram in the clear: whoever logs one of these texts logs it through
// maskPersonalData, which shows each such value as "****".
//
// The keys are the patient and operator attributes of the image metadata
// (named as in DICOM: PatientName, PatientID, PatientBirthDate,
// OperatorsName, ...) and the INI form's Author; kPersonalDataKeys is the
// one list of them.
#pragma once

#include <string>

// The keys whose values are patient or operator data; null-terminated.
extern const char *const kPersonalDataKeys[];

// True when the key is one of kPersonalDataKeys (compared without regard
// to case).
bool isPersonalDataKey(const std::string &key);

// The text with the value of every such key replaced by "****": in JSON
// (whole or cut short, at any depth; a string, number, array or object
// value becomes "****") and in "key=value" lines of INI texts. INI lines of
// binary data (blob lines, whose key is four hexadecimal digits) may hold
// any of these values in hexadecimal and are masked as a whole. Everything
// else stands as it is.
std::string maskPersonalData(const std::string &text);
