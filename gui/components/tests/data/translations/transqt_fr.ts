<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>TransCommon</name>
    <message>
        <source>TXT_QT_ONLY</source>
        <translation>Du fichier Qt</translation>
    </message>
</context>
</TS>
