<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>CommandLine</name>
    <message>
        <source>Unexpected argument &apos;%1&apos;.</source>
        <translation>Unerwartetes Argument „%1“.</translation>
    </message>
    <message>
        <source>Qt&apos;s option &apos;-%1&apos; does not go with --run.</source>
        <translation>Die Qt-Option „-%1“ passt nicht zu --run.</translation>
    </message>
    <message>
        <source>Option &apos;--%1&apos; needs --run.</source>
        <translation>Die Option „--%1“ braucht --run.</translation>
    </message>
    <message>
        <source>--run needs --subject with a subject of the history.</source>
        <translation>--run braucht --subject mit einem Betreff aus dem Verlauf.</translation>
    </message>
    <message>
        <source>--dry-run needs a folder.</source>
        <translation>--dry-run braucht einen Ordner.</translation>
    </message>
    <message>
        <source>--resume and --all exclude each other.</source>
        <translation>--resume und --all schließen einander aus.</translation>
    </message>
    <message>
        <source>Usage: lettrovia [--help] [--version] [Qt options]
       lettrovia --run --subject SUBJECT [--sql STATEMENT] [--dry-run FOLDER]
                 [--resume | --all] [--quiet]
</source>
        <translation>Aufruf: lettrovia [--help] [--version] [Qt-Optionen]
        lettrovia --run --subject BETREFF [--sql ANWEISUNG] [--dry-run ORDNER]
                  [--resume | --all] [--quiet]
</translation>
    </message>
    <message>
        <source>Sends one personalised mail to every recipient of a database query.

Options:
  -h, --help     Show this help and exit.
  -v, --version  Show the version and exit.

Mailing from the command line, without a window:
  --run                Send the mailing and exit.
  --subject SUBJECT    A subject of the history; its mail text and
                       attachment come with it.
  --sql STATEMENT      The query of the recipients (default: the last
                       statement of the history).
  --dry-run FOLDER     Write every message into FOLDER as an .eml file
                       instead of sending it.
  --resume             Resume an interrupted mailing of this subject.
  --all                Send to every recipient again.
  -q, --quiet          No progress and no summary; only errors.
Everything else comes from the settings file. Exit status: 0 all mails
accepted, 1 some failed or the run was cancelled, 2 bad arguments or setup.

Qt&apos;s own options (-style, -platform, -display, -reverse, ...) are passed on to Qt.
See lettrovia(1) for the files the program keeps.
</source>
        <translation>Sendet jedem Empfänger einer Datenbankabfrage einen persönlichen Serienbrief.

Optionen:
  -h, --help     Diese Hilfe zeigen und beenden.
  -v, --version  Die Version zeigen und beenden.

Serienbrief von der Befehlszeile, ohne Fenster:
  --run                Den Serienbrief senden und beenden.
  --subject BETREFF    Ein Betreff aus dem Verlauf; sein Brieftext und
                       sein Anhang kommen mit ihm.
  --sql ANWEISUNG      Die Abfrage der Empfänger (Vorgabe: die letzte
                       Anweisung des Verlaufs).
  --dry-run ORDNER     Jede Nachricht als .eml-Datei in ORDNER schreiben,
                       statt sie zu senden.
  --resume             Einen unterbrochenen Serienbrief dieses Betreffs fortsetzen.
  --all                Wieder an alle Empfänger senden.
  -q, --quiet          Kein Fortschritt und keine Zusammenfassung; nur Fehler.
Alles andere kommt aus der Einstellungsdatei. Rückgabewert: 0 alle Mails
angenommen, 1 einige fehlgeschlagen oder der Lauf wurde abgebrochen,
2 falsche Argumente oder Einrichtung.

Qts eigene Optionen (-style, -platform, -display, -reverse, ...) gehen an Qt.
Siehe lettrovia(1) für die Dateien, die das Programm führt.
</translation>
    </message>
</context>
<context>
    <name>TMailAddressDlg</name>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>&amp;Name</source>
        <translation>&amp;Name</translation>
    </message>
    <message>
        <source>&amp;Address</source>
        <translation>&amp;Adresse</translation>
    </message>
</context>
<context>
    <name>TfrmAbout</name>
    <message>
        <source>About Lettrovia</source>
        <translation>Über Lettrovia</translation>
    </message>
    <message>
        <source>Sends one personalised mail to every recipient of a database query.</source>
        <translation>Sendet jedem Empfänger einer Datenbankabfrage einen persönlichen Serienbrief.</translation>
    </message>
</context>
<context>
    <name>TfrmConfig</name>
    <message>
        <source>Choose the attachment folder</source>
        <translation>Anhangsordner wählen</translation>
    </message>
</context>
<context>
    <name>TfrmEditor</name>
    <message>
        <source>Mail text</source>
        <translation>Brieftext</translation>
    </message>
</context>
<context>
    <name>TfrmHelp</name>
    <message>
        <source>Lettrovia Help</source>
        <translation>Lettrovia-Hilfe</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>Ü&amp;ber</translation>
    </message>
</context>
<context>
    <name>TfrmLogDlg</name>
    <message>
        <source>Activity log</source>
        <translation>Aktivitätsprotokoll</translation>
    </message>
</context>
<context>
    <name>TfrmMain</name>
    <message>
        <source>Mail text</source>
        <translation>Brieftext</translation>
    </message>
    <message>
        <source>The text of the text file, as each recipient gets it with the placeholders filled in</source>
        <translation>Der Text der Textdatei, wie jeder Empfänger ihn mit ausgefüllten Platzhaltern erhält</translation>
    </message>
    <message>
        <source>Start Mailing</source>
        <translation>Serienbrief starten</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Vorschau</translation>
    </message>
    <message>
        <source>Database</source>
        <translation>Datenbank</translation>
    </message>
    <message>
        <source>Logfile</source>
        <translation>Logdatei</translation>
    </message>
    <message>
        <source>Failed recipients</source>
        <translation>Fehlgeschlagene Empfänger</translation>
    </message>
    <message>
        <source>Configuration</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
</context>
<context>
    <name>TfrmPasswordPrompt</name>
    <message>
        <source>Mail-Server Password</source>
        <translation>Passwort des Mailservers</translation>
    </message>
    <message>
        <source>&amp;Password for %1:</source>
        <translation>&amp;Passwort für %1:</translation>
    </message>
    <message>
        <source>No secret store keeps this password; it is kept for this session only.</source>
        <translation>Kein Schlüsselbund bewahrt dieses Passwort; es gilt nur für diese Sitzung.</translation>
    </message>
</context>
</TS>
