// Patient and operator data in texts that are logged.
//
// Session metadata, image metadata, scan jobs and the image-find
// configuration carry the names, identifiers and birth dates of patients
// and the names of the users who scanned them, under the keys below, in
// other members ("Patient":{"Name":...}, DICOM tags such as "00100010") and
// in free text. No value of such a text reaches a log line or a log
// datagram: whoever logs one logs describeForLog, its size and the names of
// its members. maskPersonalData is for texts that must be shown with their
// other values.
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

// What a log line may say of such a text: its byte count and, for a JSON
// object, the names of its top-level members ("312 bytes, members Patient,
// Study"), for an INI text the names of its sections ("... sections Image,
// JSON"); never a value.
std::string describeForLog(const std::string &text);
