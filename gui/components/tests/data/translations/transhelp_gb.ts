<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB">
<context>
    <name>TransHelp</name>
    <message>
        <source>HELP_SCAN</source>
        <translation>Insert the plate</translation>
    </message>
</context>
</TS>
