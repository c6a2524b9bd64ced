<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB">
<context>
    <name>TransCommon</name>
    <message>
        <source>TXT_QT_ONLY</source>
        <translation>From the Qt file</translation>
    </message>
</context>
</TS>
