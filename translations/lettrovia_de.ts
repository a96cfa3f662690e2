<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>AccessibleNames</name>
    <message>
        <source>More tools</source>
        <translation>Weitere Werkzeuge</translation>
    </message>
</context>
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
        <source>--run, --process-mailbox, --suppression-import and --suppression-export exclude each other.</source>
        <translation>--run, --process-mailbox, --suppression-import und --suppression-export schließen einander aus.</translation>
    </message>
    <message>
        <source>--suppression-%1 needs a file.</source>
        <translation>--suppression-%1 braucht eine Datei.</translation>
    </message>
    <message>
        <source>Usage: lettrovia [--help] [--version] [Qt options]
       lettrovia --run --subject SUBJECT [--sql STATEMENT] [--source SOURCE]
                 [--dry-run FOLDER] [--resume | --all] [--allow-empty-text] [--quiet]
       lettrovia --process-mailbox
       lettrovia --suppression-import FILE | --suppression-export FILE
</source>
        <translation>Aufruf: lettrovia [--help] [--version] [Qt-Optionen]
        lettrovia --run --subject BETREFF [--sql ANWEISUNG] [--source QUELLE]
                  [--dry-run ORDNER] [--resume | --all] [--allow-empty-text] [--quiet]
        lettrovia --process-mailbox
        lettrovia --suppression-import DATEI | --suppression-export DATEI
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
  --source SOURCE      The ODBC data source, or a CSV file (FILE.csv) whose
                       table the statement reads as FILE (default: the
                       settings&apos; data source).
  --dry-run FOLDER     Write every message into FOLDER as an .eml file
                       instead of sending it.
  --resume             Resume an interrupted mailing of this subject.
  --all                Send to every recipient again.
  --allow-empty-text   Send the mailing even when its mail text is empty.
  -q, --quiet          No progress and no summary; only errors.
Everything else comes from the settings file. Exit status: 0 all mails
accepted, 1 some failed or the run was cancelled, 2 bad arguments or setup.

Bounces, complaints and unsubscribe requests:
  --process-mailbox    Read the mailbox of the settings&apos; [Mailbox] section
                       and suppress the addresses it reports.
  --suppression-import FILE  Add the addresses of a CSV file to the
                       suppression list.
  --suppression-export FILE  Write the suppression list as CSV.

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
  --source QUELLE      Die ODBC-Datenquelle oder eine CSV-Datei (DATEI.csv),
                       deren Tabelle die Anweisung als DATEI liest (Vorgabe:
                       die Datenquelle der Einstellungen).
  --dry-run ORDNER     Jede Nachricht als .eml-Datei in ORDNER schreiben,
                       statt sie zu senden.
  --resume             Einen unterbrochenen Serienbrief dieses Betreffs fortsetzen.
  --all                Wieder an alle Empfänger senden.
  --allow-empty-text   Den Serienbrief auch mit leerem Brieftext senden.
  -q, --quiet          Kein Fortschritt und keine Zusammenfassung; nur Fehler.
Alles andere kommt aus der Einstellungsdatei. Rückgabewert: 0 alle Mails
angenommen, 1 einige fehlgeschlagen oder der Lauf wurde abgebrochen,
2 falsche Argumente oder Einrichtung.

Unzustellbare Mails, Beschwerden und Abmeldungen:
  --process-mailbox    Das Postfach des Abschnitts [Mailbox] der Einstellungen
                       lesen und die gemeldeten Adressen sperren.
  --suppression-import DATEI  Die Adressen einer CSV-Datei in die
                       Sperrliste aufnehmen.
  --suppression-export DATEI  Die Sperrliste als CSV schreiben.

Qts eigene Optionen (-style, -platform, -display, -reverse, ...) gehen an Qt.
Siehe lettrovia(1) für die Dateien, die das Programm führt.
</translation>
    </message>
</context>
<context>
    <name>ReportWindow</name>
    <message>
        <source>Mailing</source>
        <translation>Serienbrief</translation>
    </message>
</context>
<context>
    <name>SuppressionWindow</name>
    <message>
        <source>Suppressed addresses</source>
        <translation>Gesperrte Adressen</translation>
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
</context>
<context>
    <name>TfrmPasswordPrompt</name>
    <message>
        <source>No secret store keeps this password; it is kept for this session only.</source>
        <translation>Kein Schlüsselbund bewahrt dieses Passwort; es gilt nur für diese Sitzung.</translation>
    </message>
</context>
<context>
    <name>Tfrmdbedit</name>
    <message>
        <source>Result</source>
        <translation>Ergebnis</translation>
    </message>
</context>
</TS>
