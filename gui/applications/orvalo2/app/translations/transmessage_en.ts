<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB">
<context>
    <name>TransMessage</name>
    <message>
        <source>TXT_MSG_824246274</source>
        <translation>The system could not be started due to an internal error</translation>
    </message>
    <message>
        <source>TXT_MSG_822149121</source>
        <translation>Internal GUI error</translation>
    </message>
    <message>
        <source>TXT_MSG_1092288527</source>
        <translation>Could not write to file</translation>
    </message>
    <message>
        <source>TXT_MSG_905969679</source>
        <translation>Firmware is not running</translation>
    </message>
    <message>
        <source>TXT_MSG_1092681738</source>
        <translation>No scanner modes for class available</translation>
    </message>
    <message>
        <source>TXT_MSG_1627455491</source>
        <translation>This alarm is a test only</translation>
    </message>
    <message>
        <source>TXT_MSG_805698576</source>
        <translation>Internal device error. Please restart the device.</translation>
    </message>
</context>
</TS>
