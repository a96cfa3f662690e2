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
        <name>BouncesPage</name>
        <message>
            <source>bounce@example.org</source>
            <translation>bounce@example.org</translation>
        </message>
        <message>
            <source>The IMAP server of the mailbox that bounces and replies arrive in.</source>
            <translation>Der IMAP-Server des Postfachs, in dem Rückläufer und Antworten ankommen.</translation>
        </message>
        <message>
            <source>default (993, or 143)</source>
            <translation>Vorgabe (993 oder 143)</translation>
        </message>
        <message>
            <source>TLS</source>
            <translation>TLS</translation>
        </message>
        <message>
            <source>STARTTLS</source>
            <translation>STARTTLS</translation>
        </message>
        <message>
            <source>None</source>
            <translation>Keine</translation>
        </message>
        <message>
            <source>Temporary failures (4.x.x) that suppress an address ...</source>
            <translation>Vorübergehende Fehler (4.x.x), die eine Adresse sperren ...</translation>
        </message>
        <message>
            <source> days</source>
            <translation> Tage</translation>
        </message>
        <message>
            <source>... when they fall within this many days.</source>
            <translation>... wenn sie in so vielen Tagen liegen.</translation>
        </message>
        <message>
            <source>Bounce address:</source>
            <translation>Rücklaufadresse:</translation>
        </message>
        <message>
            <source>Mailbox server:</source>
            <translation>Postfach-Server:</translation>
        </message>
        <message>
            <source>Port:</source>
            <translation>Port:</translation>
        </message>
        <message>
            <source>Security:</source>
            <translation>Sicherheit:</translation>
        </message>
        <message>
            <source>User name:</source>
            <translation>Benutzername:</translation>
        </message>
        <message>
            <source>Password:</source>
            <translation>Passwort:</translation>
        </message>
        <message>
            <source>Folder:</source>
            <translation>Ordner:</translation>
        </message>
        <message>
            <source>Move processed to:</source>
            <translation>Bearbeitete verschieben nach:</translation>
        </message>
        <message>
            <source>Opt-out statement:</source>
            <translation>Abmelde-Anweisung:</translation>
        </message>
        <message>
            <source>Soft bounces that suppress:</source>
            <translation>Sperrende vorübergehende Rückläufer:</translation>
        </message>
        <message>
            <source>Write-back per event:</source>
            <translation>Zurückschreiben je Ereignis:</translation>
        </message>
        <message>
            <source>The envelope sender of every message, e.g. bounce@example.org; its local part gets "+TOKEN" so that a bounce names its recipient. Empty: the sender's address.</source>
            <translation>Der Umschlagabsender jeder Nachricht, z. B. bounce@example.org; sein lokaler Teil bekommt „+TOKEN“, damit ein Rückläufer seinen Empfänger nennt. Leer: die Adresse des Absenders.</translation>
        </message>
        <message>
            <source>Certificates and host names are always checked. Without TLS a login is refused unless the server is on this machine.</source>
            <translation>Zertifikate und Hostnamen werden immer geprüft. Ohne TLS wird eine Anmeldung abgelehnt, außer der Server läuft auf diesem Rechner.</translation>
        </message>
        <message>
            <source>The mailbox's user name.</source>
            <translation>Der Benutzername des Postfachs.</translation>
        </message>
        <message>
            <source>Kept in the desktop's secret store; leave empty to keep the stored one.</source>
            <translation>Liegt im Schlüsselbund des Desktops; leer lassen, um das gespeicherte zu behalten.</translation>
        </message>
        <message>
            <source>The folder that is read; usually INBOX.</source>
            <translation>Der Ordner, der gelesen wird; meist INBOX.</translation>
        </message>
        <message>
            <source>Where handled reports and requests are moved. Empty: they stay, flagged. Nothing is ever deleted.</source>
            <translation>Wohin bearbeitete Meldungen und Anfragen verschoben werden. Leer: Sie bleiben, markiert. Nichts wird je gelöscht.</translation>
        </message>
        <message>
            <source>An SQL statement whose first column holds the database's own opt-out addresses; every run skips them.</source>
            <translation>Eine SQL-Anweisung, deren erste Spalte die Abmeldeadressen der Datenbank enthält; jeder Lauf überspringt sie.</translation>
        </message>
        <message>
            <source>Run on the data source for each bounce, complaint or unsubscribe, with the parameters address, reason and time, e.g. UPDATE mailing SET OptOut = 1 WHERE EMail = ?</source>
            <translation>Läuft auf der Datenquelle für jeden Rückläufer, jede Beschwerde oder Abmeldung, mit den Parametern Adresse, Grund und Zeit, z. B. UPDATE mailing SET OptOut = 1 WHERE EMail = ?</translation>
        </message>
        <message>
            <source>within:</source>
            <translation>innerhalb:</translation>
        </message>
    </context>
    <context>
        <name>CommandLine</name>
        <message>
            <source>Unexpected argument '%1'.</source>
            <translation>Unerwartetes Argument „%1“.</translation>
        </message>
        <message>
            <source>Qt's option '-%1' does not go with --run.</source>
            <translation>Die Qt-Option „-%1“ passt nicht zu --run.</translation>
        </message>
        <message>
            <source>Option '--%1' needs --run.</source>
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
                       settings' data source).
  --dry-run FOLDER     Write every message into FOLDER as an .eml file
                       instead of sending it.
  --resume             Resume an interrupted mailing of this subject.
  --all                Send to every recipient again.
  --allow-empty-text   Send the mailing even when its mail text is empty.
  -q, --quiet          No progress and no summary; only errors.
Everything else comes from the settings file. Exit status: 0 all mails
accepted, 1 some failed or the run was cancelled, 2 bad arguments or setup.

Bounces, complaints and unsubscribe requests:
  --process-mailbox    Read the mailbox of the settings' [Mailbox] section
                       and suppress the addresses it reports.
  --suppression-import FILE  Add the addresses of a CSV file to the
                       suppression list.
  --suppression-export FILE  Write the suppression list as CSV.

Qt's own options (-style, -platform, -display, -reverse, ...) are passed on to Qt.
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
        <name>CommandLineRun</name>
        <message>
            <source>The mail server refused the password. Password for %1: </source>
            <translation>Der Mailserver hat das Passwort abgelehnt. Passwort für %1: </translation>
        </message>
        <message>
            <source>Password for %1: </source>
            <translation>Passwort für %1: </translation>
        </message>
        <message>
            <source>Reading row %L1 of the query failed: %2</source>
            <translation>Das Lesen der Zeile %L1 der Abfrage ist fehlgeschlagen: %2</translation>
        </message>
        <message>
            <source>No SQL statement: give one with --sql.</source>
            <translation>Keine SQL-Anweisung: Geben Sie eine mit --sql an.</translation>
        </message>
        <message>
            <source>No data source is set in %1.</source>
            <translation>In %1 ist keine Datenquelle eingestellt.</translation>
        </message>
        <message>
            <source>No mail server is set in %1.</source>
            <translation>In %1 ist kein Mailserver eingestellt.</translation>
        </message>
        <message>
            <source>The folder %1 holds messages already; choose an empty one for --dry-run.</source>
            <translation>Der Ordner %1 enthält schon Nachrichten; wählen Sie für --dry-run einen leeren.</translation>
        </message>
        <message>
            <source>The query failed: %1</source>
            <translation>Die Abfrage ist fehlgeschlagen: %1</translation>
        </message>
        <message>
            <source>Could not connect to datasource! %1</source>
            <translation>Keine Verbindung zur Datenquelle! %1</translation>
        </message>
        <message>
            <source>Attachmentfile not found! %1</source>
            <translation>Anhangsdatei nicht gefunden! %1</translation>
        </message>
        <message>
            <source>No sender address is set in %1 (the window sets it under Configuration, page "E-mail").</source>
            <translation>In %1 ist keine Absenderadresse eingestellt (das Fenster stellt sie unter Einstellungen, Seite „E-Mail“, ein).</translation>
        </message>
        <message>
            <source>
Answer with --all to send it to everybody again.</source>
            <translation>
Antworten Sie mit --all, um erneut an alle zu senden.</translation>
        </message>
        <message>
            <source>
Answer with --resume (only the others) or --all (everybody again).</source>
            <translation>
Antworten Sie mit --resume (nur die anderen) oder --all (wieder alle).</translation>
        </message>
        <message>
            <source>The subject "%1" is not in the subject history.</source>
            <translation>Der Betreff „%1“ steht nicht im Betreff-Verlauf.</translation>
        </message>
        <message>
            <source>The subject "%1" has no mail text file.</source>
            <translation>Der Betreff „%1“ hat keine Brieftextdatei.</translation>
        </message>
        <message>
            <source>The mail text of "%1" is empty (%2); give --allow-empty-text to send it all the same.</source>
            <translation>Der Brieftext von „%1“ ist leer (%2); geben Sie --allow-empty-text an, um ihn trotzdem zu senden.</translation>
        </message>
        <message>
            <source>The mail server refused the login (%1); the mailing was stopped.</source>
            <translation>Der Mailserver hat die Anmeldung abgelehnt (%1); der Serienbrief wurde angehalten.</translation>
        </message>
        <message>
            <source>Mailing stopped by user.</source>
            <translation>Serienbrief vom Benutzer angehalten.</translation>
        </message>
    </context>
    <context>
        <name>DeliveryPage</name>
        <message>
            <source>no limit</source>
            <translation>keine Grenze</translation>
        </message>
        <message>
            <source>Messages per connection:</source>
            <translation>Nachrichten je Verbindung:</translation>
        </message>
        <message>
            <source>Parallel connections:</source>
            <translation>Parallele Verbindungen:</translation>
        </message>
        <message>
            <source>Messages per minute:</source>
            <translation>Nachrichten je Minute:</translation>
        </message>
        <message>
            <source>Messages per hour:</source>
            <translation>Nachrichten je Stunde:</translation>
        </message>
        <message>
            <source>Retries:</source>
            <translation>Wiederholungen:</translation>
        </message>
        <message>
            <source>First retry after:</source>
            <translation>Erste Wiederholung nach:</translation>
        </message>
        <message>
            <source>Pause after failures in a row:</source>
            <translation>Pause nach Fehlern in Folge:</translation>
        </message>
        <message>
            <source>Servers:</source>
            <translation>Server:</translation>
        </message>
        <message>
            <source>Messages sent over one connection before a new one is opened. 1: a connection of its own for every message; 0: no limit. Providers often allow 50 to 100 per connection.</source>
            <translation>Nachrichten über eine Verbindung, bevor eine neue geöffnet wird. 1: eine eigene Verbindung für jede Nachricht; 0: keine Grenze. Anbieter erlauben oft 50 bis 100 je Verbindung.</translation>
        </message>
        <message>
            <source>Connections to the Mail-Server at the same time. Many providers allow 2 to 5 per account; your own server may take up to 16.</source>
            <translation>Gleichzeitige Verbindungen zum Mailserver. Viele Anbieter erlauben 2 bis 5 je Konto; Ihr eigener Server verträgt bis zu 16.</translation>
        </message>
        <message>
            <source>Messages sent in any minute at most; 0: no limit. Typical provider limits lie between 20 and 100 per minute.</source>
            <translation>Höchstens so viele Nachrichten in jeder Minute; 0: keine Grenze. Übliche Grenzen der Anbieter liegen zwischen 20 und 100 je Minute.</translation>
        </message>
        <message>
            <source>Messages sent in any hour at most; 0: no limit. Providers often allow 100 to 500 per hour, bulk mail services several thousand.</source>
            <translation>Höchstens so viele Nachrichten in jeder Stunde; 0: keine Grenze. Anbieter erlauben oft 100 bis 500 je Stunde, Massenversanddienste mehrere Tausend.</translation>
        </message>
        <message>
            <source>How often a temporary failure (a 4xx reply such as greylisting, no connection, a time-out) is tried again while the other recipients go on; a 5xx refusal is final. 3 is common.</source>
            <translation>Wie oft ein vorübergehender Fehler (eine 4xx-Antwort wie Greylisting, keine Verbindung, eine Zeitüberschreitung) wiederholt wird, während es mit den anderen Empfängern weitergeht; eine 5xx-Ablehnung ist endgültig. Üblich ist 3.</translation>
        </message>
        <message>
            <source>Seconds before the first retry; each further retry waits twice as long. Greylisting servers usually accept again after 1 to 5 minutes.</source>
            <translation>Sekunden bis zur ersten Wiederholung; jede weitere wartet doppelt so lange. Server mit Greylisting nehmen meist nach 1 bis 5 Minuten wieder an.</translation>
        </message>
        <message>
            <source> s</source>
            <translation> s</translation>
        </message>
        <message>
            <source>After this many failed messages in a row the mailing stops and asks whether to go on; a provider that blocks you fails every message. 0: never ask.</source>
            <translation>Nach so vielen fehlgeschlagenen Nachrichten in Folge hält der Serienbrief an und fragt, ob es weitergehen soll; ein Anbieter, der Sie sperrt, lässt jede Nachricht scheitern. 0: nie fragen.</translation>
        </message>
    </context>
    <context>
        <name>FormatToolBar</name>
        <message>
            <source>Format</source>
            <translation>Format</translation>
        </message>
        <message>
            <source>F&amp;ormat</source>
            <translation>F&amp;ormat</translation>
        </message>
        <message>
            <source>Font</source>
            <translation>Schrift</translation>
        </message>
        <message>
            <source>Size</source>
            <translation>Größe</translation>
        </message>
        <message>
            <source>Text &amp;colour ...</source>
            <translation>Text&amp;farbe ...</translation>
        </message>
        <message>
            <source>&amp;Highlight ...</source>
            <translation>&amp;Hervorheben ...</translation>
        </message>
        <message>
            <source>&amp;Bulleted list</source>
            <translation>&amp;Aufzählung</translation>
        </message>
        <message>
            <source>&amp;Numbered list</source>
            <translation>&amp;Nummerierte Liste</translation>
        </message>
        <message>
            <source>&amp;Indent</source>
            <translation>&amp;Einrücken</translation>
        </message>
        <message>
            <source>&amp;Outdent</source>
            <translation>A&amp;usrücken</translation>
        </message>
        <message>
            <source>&amp;Link ...</source>
            <translation>&amp;Link ...</translation>
        </message>
        <message>
            <source>Insert &amp;picture ...</source>
            <translation>&amp;Bild einfügen ...</translation>
        </message>
        <message>
            <source>Insert &amp;table ...</source>
            <translation>&amp;Tabelle einfügen ...</translation>
        </message>
        <message>
            <source>C&amp;lear formatting</source>
            <translation>Formatierung &amp;entfernen</translation>
        </message>
        <message>
            <source>Insert picture</source>
            <translation>Bild einfügen</translation>
        </message>
        <message>
            <source>Pictures (*.png *.jpg *.jpeg)</source>
            <translation>Bilder (*.png *.jpg *.jpeg)</translation>
        </message>
        <message>
            <source>Text colour</source>
            <translation>Textfarbe</translation>
        </message>
        <message>
            <source>Highlight</source>
            <translation>Hervorhebung</translation>
        </message>
        <message>
            <source>Align &amp;left</source>
            <translation>&amp;Linksbündig</translation>
        </message>
        <message>
            <source>Align &amp;right</source>
            <translation>&amp;Rechtsbündig</translation>
        </message>
        <message>
            <source>Link</source>
            <translation>Link</translation>
        </message>
        <message>
            <source>Address (https://…, mailto:…):</source>
            <translation>Adresse (https://…, mailto:…):</translation>
        </message>
        <message>
            <source>A link goes to an address beginning with https://, http:// or mailto:, not to "%1".</source>
            <translation>Ein Link führt zu einer Adresse, die mit https://, http:// oder mailto: beginnt, nicht zu „%1“.</translation>
        </message>
        <message>
            <source>Insert table</source>
            <translation>Tabelle einfügen</translation>
        </message>
        <message>
            <source>Rows:</source>
            <translation>Zeilen:</translation>
        </message>
        <message>
            <source>Columns:</source>
            <translation>Spalten:</translation>
        </message>
        <message>
            <source>&amp;Bold</source>
            <translation>&amp;Fett</translation>
        </message>
        <message>
            <source>&amp;Italic</source>
            <translation>&amp;Kursiv</translation>
        </message>
        <message>
            <source>&amp;Underline</source>
            <translation>&amp;Unterstrichen</translation>
        </message>
        <message>
            <source>&amp;Strike-out</source>
            <translation>&amp;Durchgestrichen</translation>
        </message>
        <message>
            <source>C&amp;entre</source>
            <translation>&amp;Zentriert</translation>
        </message>
        <message>
            <source>&amp;Justify</source>
            <translation>&amp;Blocksatz</translation>
        </message>
    </context>
    <context>
        <name>MailboxProcessor</name>
        <message>
            <source>%1 read: %2, %3, %4, %L5 unsubscribed, %L6 left for a person</source>
            <translation>%1 gelesen: %2, %3, %4, %L5 abgemeldet, %L6 zur Durchsicht von Hand</translation>
        </message>
        <message>
            <source>message</source>
            <translation>Nachricht</translation>
        </message>
        <message>
            <source>messages</source>
            <translation>Nachrichten</translation>
        </message>
        <message>
            <source>hard bounce</source>
            <translation>dauerhafter Rückläufer</translation>
        </message>
        <message>
            <source>hard bounces</source>
            <translation>dauerhafte Rückläufer</translation>
        </message>
        <message>
            <source>soft bounce</source>
            <translation>vorübergehender Rückläufer</translation>
        </message>
        <message>
            <source>soft bounces</source>
            <translation>vorübergehende Rückläufer</translation>
        </message>
        <message>
            <source>complaint</source>
            <translation>Beschwerde</translation>
        </message>
        <message>
            <source>complaints</source>
            <translation>Beschwerden</translation>
        </message>
    </context>
    <context>
        <name>MailingJournal</name>
        <message>
            <source>Everybody on the list (%L1 %2) already has this mailing, sent on %3.</source>
            <translation>Alle auf der Liste (%L1 %2) haben diesen Serienbrief schon, gesendet am %3.</translation>
        </message>
        <message>
            <source>recipient</source>
            <translation>Empfänger</translation>
        </message>
        <message>
            <source>recipients</source>
            <translation>Empfänger</translation>
        </message>
        <message>
            <source>
Nobody knows whether these received it, the connection broke before the server's answer:
</source>
            <translation>
Niemand weiß, ob diese ihn erhalten haben, die Verbindung brach vor der Antwort des Servers ab:
</translation>
        </message>
        <message>
            <source>
Send it to all of them again?</source>
            <translation>
Erneut an alle senden?</translation>
        </message>
        <message>
            <source>%L1 of %L2 recipients already received this mailing on %3</source>
            <translation>%L1 von %L2 Empfängern haben diesen Serienbrief schon am %3 erhalten</translation>
        </message>
        <message>
            <source>, and %L1 may have received it</source>
            <translation>, und %L1 haben ihn vielleicht erhalten</translation>
        </message>
        <message>
            <source>. Send only to the other %L1?</source>
            <translation>. Nur an die anderen %L1 senden?</translation>
        </message>
        <message>
            <source>
Nobody knows whether these received it, the connection broke before the server's answer; Yes skips them too:
</source>
            <translation>
Niemand weiß, ob diese ihn erhalten haben, die Verbindung brach vor der Antwort des Servers ab; Ja überspringt auch sie:
</translation>
        </message>
    </context>
    <context>
        <name>MailingReport</name>
        <message>
            <source>accepted</source>
            <translation>angenommen</translation>
        </message>
        <message>
            <source>refused</source>
            <translation>abgelehnt</translation>
        </message>
        <message>
            <source>failed</source>
            <translation>fehlgeschlagen</translation>
        </message>
        <message>
            <source>uncertain</source>
            <translation>ungewiss</translation>
        </message>
        <message>
            <source>skipped</source>
            <translation>übersprungen</translation>
        </message>
        <message>
            <source>bounced</source>
            <translation>unzustellbar</translation>
        </message>
        <message>
            <source>complained</source>
            <translation>Beschwerde</translation>
        </message>
        <message>
            <source>unsubscribed</source>
            <translation>abgemeldet</translation>
        </message>
        <message>
            <source>no reply</source>
            <translation>keine Antwort</translation>
        </message>
    </context>
    <context>
        <name>MailingReportDocument</name>
        <message>
            <source>None.</source>
            <translation>Keine.</translation>
        </message>
        <message>
            <source>Recipients</source>
            <translation>Empfänger</translation>
        </message>
        <message>
            <source>No message accepted</source>
            <translation>Keine Nachricht angenommen</translation>
        </message>
        <message>
            <source>Mailing "%1"</source>
            <translation>Serienbrief „%1“</translation>
        </message>
        <message>
            <source>Prepared %1</source>
            <translation>Vorbereitet am %1</translation>
        </message>
        <message>
            <source>Recipients by state</source>
            <translation>Empfänger nach Zustand</translation>
        </message>
        <message>
            <source>Deliveries over time</source>
            <translation>Zustellungen im Zeitverlauf</translation>
        </message>
        <message>
            <source>Counts</source>
            <translation>Anzahlen</translation>
        </message>
        <message>
            <source>State</source>
            <translation>Zustand</translation>
        </message>
        <message>
            <source>Failures by reply code</source>
            <translation>Fehlschläge nach Antwortcode</translation>
        </message>
        <message>
            <source>Code</source>
            <translation>Code</translation>
        </message>
        <message>
            <source>Failures by recipient domain</source>
            <translation>Fehlschläge nach Domain der Empfänger</translation>
        </message>
        <message>
            <source>Domain</source>
            <translation>Domain</translation>
        </message>
    </context>
    <context>
        <name>MailingSetup</name>
        <message>
            <source>The letter cannot be sent as it stands:
</source>
            <translation>Der Brief kann so nicht gesendet werden:
</translation>
        </message>
        <message>
            <source>The mail text is empty.
Send the mailing with an empty text?</source>
            <translation>Der Brieftext ist leer.
Den Serienbrief mit leerem Text senden?</translation>
        </message>
        <message>
            <source>The mailing cannot start:
</source>
            <translation>Der Serienbrief kann nicht starten:
</translation>
        </message>
        <message>
            <source>The mailing uses recipients&apos; tokens, but no secret store is at hand.</source>
            <translation>Der Serienbrief verwendet Kennzeichen der Empfänger, aber kein Schlüsselbund ist verfügbar.</translation>
        </message>
    </context>
    <context>
        <name>MailingRun</name>
        <message>
            <source>Recipient %L1 of %L2</source>
            <translation>Empfänger %L1 von %L2</translation>
        </message>
        <message>
            <source>Sent: %L1   Failed: %L2</source>
            <translation>Gesendet: %L1   Fehlgeschlagen: %L2</translation>
        </message>
        <message>
            <source>   Uncertain: %L1</source>
            <translation>   Ungewiss: %L1</translation>
        </message>
        <message>
            <source>Time left: estimating ...</source>
            <translation>Restzeit: wird geschätzt ...</translation>
        </message>
        <message>
            <source>Time left: </source>
            <translation>Restzeit: </translation>
        </message>
        <message>
            <source>Waiting to try again: next attempt in %L1 s</source>
            <translation>Warten auf den nächsten Versuch: in %L1 s</translation>
        </message>
        <message>
            <source>Start mailing?
%1 %2 through %3</source>
            <translation>Serienbrief starten?
%1 %2 über %3</translation>
        </message>
        <message>
            <source>recipient</source>
            <translation>Empfänger</translation>
        </message>
        <message>
            <source>recipients</source>
            <translation>Empfänger</translation>
        </message>
        <message>
            <source>
%1 suppressed %2 skipped</source>
            <translation>
%1 gesperrte %2 übersprungen</translation>
        </message>
        <message>
            <source>address</source>
            <translation>Adresse</translation>
        </message>
        <message>
            <source>addresses</source>
            <translation>Adressen</translation>
        </message>
        <message>
            <source>No sender address is set, so no mail can go out.
Enter it under Configuration (tool bar), on the page "E-mail", as "Sender address".</source>
            <translation>Es ist keine Absenderadresse eingestellt, also kann keine Mail hinausgehen.
Tragen Sie sie unter Einstellungen (Werkzeugleiste) auf der Seite „E-Mail“ als „Adresse des Absenders“ ein.</translation>
        </message>
        <message>
            <source>%L1 %2 sent, %L3 failed</source>
            <translation>%L1 %2 gesendet, %L3 fehlgeschlagen</translation>
        </message>
        <message>
            <source>message</source>
            <translation>Nachricht</translation>
        </message>
        <message>
            <source>messages</source>
            <translation>Nachrichten</translation>
        </message>
        <message>
            <source>, %L1 uncertain</source>
            <translation>, %L1 ungewiss</translation>
        </message>
        <message>
            <source>Mailing stopped: %1, %L2 not tried.</source>
            <translation>Serienbrief angehalten: %1, %L2 nicht versucht.</translation>
        </message>
        <message>
            <source>Mailing done: %1.</source>
            <translation>Serienbrief fertig: %1.</translation>
        </message>
        <message>
            <source>%L1 %2 may have received the mail: the connection broke before the server's answer, so they are not sent again:
</source>
            <translation>%L1 %2 haben die Mail vielleicht erhalten: Die Verbindung brach vor der Antwort des Servers ab, darum wird nicht erneut gesendet:
</translation>
        </message>
        <message>
            <source>Waiting for the rate limit: next message in %L1 s</source>
            <translation>Warten auf die Höchstrate: nächste Nachricht in %L1 s</translation>
        </message>
        <message>
            <source>%L1 sent, %L2 failed</source>
            <translation>%L1 gesendet, %L2 fehlgeschlagen</translation>
        </message>
    </context>
    <context>
        <name>Placeholders</name>
        <message>
            <source>Subject: </source>
            <translation>Betreff: </translation>
        </message>
        <message>
            <source>Line %1: </source>
            <translation>Zeile %1: </translation>
        </message>
        <message>
            <source> matches no column of the result. Send anyway?</source>
            <translation> passt zu keiner Spalte des Ergebnisses. Trotzdem senden?</translation>
        </message>
        <message>
            <source> match no column of the result. Send anyway?</source>
            <translation> passen zu keiner Spalte des Ergebnisses. Trotzdem senden?</translation>
        </message>
    </context>
    <context>
        <name>ReportWindow</name>
        <message>
            <source>Mailing</source>
            <translation>Serienbrief</translation>
        </message>
        <message>
            <source>Report of a mailing</source>
            <translation>Bericht eines Serienbriefs</translation>
        </message>
        <message>
            <source>Export &amp;PDF ...</source>
            <translation>&amp;PDF exportieren ...</translation>
        </message>
        <message>
            <source>Export &amp;HTML ...</source>
            <translation>&amp;HTML exportieren ...</translation>
        </message>
        <message>
            <source>Close</source>
            <translation>Schließen</translation>
        </message>
        <message>
            <source>Export the report</source>
            <translation>Bericht exportieren</translation>
        </message>
        <message>
            <source>mailing report.%1</source>
            <translation>Serienbrief-Bericht.%1</translation>
        </message>
        <message>
            <source>PDF files (*.pdf)</source>
            <translation>PDF-Dateien (*.pdf)</translation>
        </message>
        <message>
            <source>HTML files (*.html)</source>
            <translation>HTML-Dateien (*.html)</translation>
        </message>
        <message>
            <source>&lt;p&gt;No mailing has been sent yet.&lt;/p&gt;</source>
            <translation>&lt;p&gt;Es wurde noch kein Serienbrief gesendet.&lt;/p&gt;</translation>
        </message>
    </context>
    <context>
        <name>SenderChecklist</name>
        <message>
            <source>Configuration, Signing page</source>
            <translation>Einstellungen, Seite Signatur</translation>
        </message>
        <message>
            <source>The messages are not signed (DKIM)</source>
            <translation>Die Nachrichten sind nicht signiert (DKIM)</translation>
        </message>
        <message>
            <source>Signed for %1, the sender's domain</source>
            <translation>Signiert für %1, die Domain des Absenders</translation>
        </message>
        <message>
            <source>Signed for %1, but the sender's domain is %2: receivers that check DMARC do not count the signature</source>
            <translation>Signiert für %1, aber die Domain des Absenders ist %2: Empfänger, die DMARC prüfen, zählen die Signatur nicht</translation>
        </message>
        <message>
            <source>sender address on the EMail page, DKIM domain on the Signing page</source>
            <translation>Absenderadresse auf der Seite E-Mail, DKIM-Domain auf der Seite Signatur</translation>
        </message>
        <message>
            <source>Configuration, Mailing page, List-Unsubscribe</source>
            <translation>Einstellungen, Seite Serienbrief, List-Unsubscribe</translation>
        </message>
        <message>
            <source>One-click unsubscribe (List-Unsubscribe)</source>
            <translation>Abmeldung mit einem Klick (List-Unsubscribe)</translation>
        </message>
        <message>
            <source>%1 recipients, but no one-click unsubscribe: large receivers expect List-Unsubscribe with an https: address from %2 recipients on</source>
            <translation>%1 Empfänger, aber keine Abmeldung mit einem Klick: Große Empfangsdienste erwarten ab %2 Empfängern List-Unsubscribe mit einer https:-Adresse</translation>
        </message>
        <message>
            <source>No List-Unsubscribe (expected from %1 recipients on)</source>
            <translation>Kein List-Unsubscribe (erwartet ab %1 Empfängern)</translation>
        </message>
        <message>
            <source>List-Unsubscribe without one-click (an https: address adds it)</source>
            <translation>List-Unsubscribe ohne Ein-Klick-Abmeldung (eine https:-Adresse fügt sie hinzu)</translation>
        </message>
        <message>
            <source>The message has no plain text</source>
            <translation>Die Nachricht hat keinen reinen Text</translation>
        </message>
        <message>
            <source>the mail text</source>
            <translation>der Brieftext</translation>
        </message>
        <message>
            <source>Plain text</source>
            <translation>Reiner Text</translation>
        </message>
        <message>
            <source>Plain text with its HTML alternative</source>
            <translation>Reiner Text mit HTML-Alternative</translation>
        </message>
        <message>
            <source>A message is %1: many servers refuse messages over %2</source>
            <translation>Eine Nachricht ist %1 groß: Viele Server lehnen Nachrichten über %2 ab</translation>
        </message>
        <message>
            <source>the attachment</source>
            <translation>der Anhang</translation>
        </message>
        <message>
            <source>Message size %1</source>
            <translation>Nachrichtengröße %1</translation>
        </message>
        <message>
            <source>No bounce address: bounces come back to the sender address %1</source>
            <translation>Keine Rücklaufadresse: Rückläufer kommen an die Absenderadresse %1 zurück</translation>
        </message>
        <message>
            <source>the bounce address (BounceAddress in the settings file)</source>
            <translation>die Rücklaufadresse (BounceAddress in der Einstellungsdatei)</translation>
        </message>
        <message>
            <source>Bounces go to %1</source>
            <translation>Rückläufer gehen an %1</translation>
        </message>
    </context>
    <context>
        <name>ServerList</name>
        <message>
            <source>Add server</source>
            <translation>Server hinzufügen</translation>
        </message>
        <message>
            <source>Remove</source>
            <translation>Entfernen</translation>
        </message>
        <message>
            <source>as the main server</source>
            <translation>wie der Hauptserver</translation>
        </message>
        <message>
            <source>None</source>
            <translation>Keine</translation>
        </message>
        <message>
            <source>STARTTLS</source>
            <translation>STARTTLS</translation>
        </message>
        <message>
            <source>TLS</source>
            <translation>TLS</translation>
        </message>
        <message>
            <source>Server</source>
            <translation>Server</translation>
        </message>
        <message>
            <source>Security</source>
            <translation>Sicherheit</translation>
        </message>
        <message>
            <source>User name</source>
            <translation>Benutzername</translation>
        </message>
        <message>
            <source>Weight</source>
            <translation>Gewicht</translation>
        </message>
        <message>
            <source>Connections</source>
            <translation>Verbindungen</translation>
        </message>
        <message>
            <source>Password</source>
            <translation>Passwort</translation>
        </message>
        <message>
            <source>More submission servers: the messages are spread over them by weight; a server that refuses connections, fails TLS or answers 421 is set aside for a while and the others take its messages. Empty: the mail server of the EMail page alone.</source>
            <translation>Weitere Einlieferungsserver: Die Nachrichten werden nach Gewicht auf sie verteilt; ein Server, der Verbindungen ablehnt, an TLS scheitert oder 421 antwortet, wird eine Weile zurückgestellt, und die anderen übernehmen seine Nachrichten. Leer: nur der Mailserver der Seite E-Mail.</translation>
        </message>
        <message>
            <source>as set</source>
            <translation>wie eingestellt</translation>
        </message>
        <message>
            <source>unchanged</source>
            <translation>unverändert</translation>
        </message>
    </context>
    <context>
        <name>SigningPage</name>
        <message>
            <source>The name the public key is published under (s=)</source>
            <translation>Der Name, unter dem der öffentliche Schlüssel veröffentlicht ist (s=)</translation>
        </message>
        <message>
            <source>Publish this TXT record in your domain's DNS before signed mail goes out</source>
            <translation>Veröffentlichen Sie diesen TXT-Eintrag im DNS Ihrer Domain, bevor signierte Mail hinausgeht</translation>
        </message>
        <message>
            <source>DKIM domain:</source>
            <translation>DKIM-Domain:</translation>
        </message>
        <message>
            <source>Selector:</source>
            <translation>Selektor:</translation>
        </message>
        <message>
            <source>Private key file:</source>
            <translation>Datei des privaten Schlüssels:</translation>
        </message>
        <message>
            <source>DNS TXT record:</source>
            <translation>DNS-TXT-Eintrag:</translation>
        </message>
        <message>
            <source>DKIM private key</source>
            <translation>Privater DKIM-Schlüssel</translation>
        </message>
        <message>
            <source>PEM files (*.pem *.key);;All files (*)</source>
            <translation>PEM-Dateien (*.pem *.key);;Alle Dateien (*)</translation>
        </message>
        <message>
            <source>Messages go unsigned.</source>
            <translation>Nachrichten gehen unsigniert hinaus.</translation>
        </message>
        <message>
            <source>Messages are signed for %1.</source>
            <translation>Nachrichten werden für %1 signiert.</translation>
        </message>
        <message>
            <source>The domain that signs (d=); it should be the domain of the sender address. Empty fields: messages go unsigned.</source>
            <translation>Die Domain, die signiert (d=); sie sollte die Domain der Absenderadresse sein. Leere Felder: Nachrichten gehen unsigniert hinaus.</translation>
        </message>
        <message>
            <source>The private key, PEM: RSA of 2048 bits or more, or Ed25519 (openssl genpkey -algorithm ed25519 -out dkim.pem). Readable by you only.</source>
            <translation>Der private Schlüssel, PEM: RSA mit 2048 Bit oder mehr, oder Ed25519 (openssl genpkey -algorithm ed25519 -out dkim.pem). Nur für Sie lesbar.</translation>
        </message>
    </context>
    <context>
        <name>SuppressionCsv</name>
        <message>
            <source>line %1: no address</source>
            <translation>Zeile %1: keine Adresse</translation>
        </message>
        <message>
            <source>line %1: not an address: %2</source>
            <translation>Zeile %1: keine Adresse: %2</translation>
        </message>
    </context>
    <context>
        <name>SuppressionList</name>
        <message>
            <source>unsubscribed</source>
            <translation>Abmeldung</translation>
        </message>
        <message>
            <source>hard bounce</source>
            <translation>dauerhafter Rückläufer</translation>
        </message>
        <message>
            <source>%L1 soft bounces</source>
            <translation>%L1 vorübergehende Rückläufer</translation>
        </message>
        <message>
            <source>soft bounces</source>
            <translation>vorübergehende Rückläufer</translation>
        </message>
        <message>
            <source>complaint</source>
            <translation>Beschwerde</translation>
        </message>
        <message>
            <source>added by hand</source>
            <translation>Eintrag von Hand</translation>
        </message>
    </context>
    <context>
        <name>SuppressionWindow</name>
        <message>
            <source>Suppressed addresses</source>
            <translation>Gesperrte Adressen</translation>
        </message>
        <message>
            <source>Suppression list</source>
            <translation>Sperrliste</translation>
        </message>
        <message>
            <source>Search addresses</source>
            <translation>Adressen suchen</translation>
        </message>
        <message>
            <source>Address to add</source>
            <translation>Hinzuzufügende Adresse</translation>
        </message>
        <message>
            <source>&amp;Add</source>
            <translation>&amp;Hinzufügen</translation>
        </message>
        <message>
            <source>&amp;Remove</source>
            <translation>&amp;Entfernen</translation>
        </message>
        <message>
            <source>&amp;Import CSV ...</source>
            <translation>CSV &amp;importieren ...</translation>
        </message>
        <message>
            <source>&amp;Export CSV ...</source>
            <translation>CSV e&amp;xportieren ...</translation>
        </message>
        <message>
            <source>Close</source>
            <translation>Schließen</translation>
        </message>
        <message>
            <source>mailing %1 %2</source>
            <translation>Serienbrief %1 %2</translation>
        </message>
        <message>
            <source>%L1 addresses</source>
            <translation>%L1 Adressen</translation>
        </message>
        <message>
            <source>%L1 addresses match</source>
            <translation>%L1 Adressen passen</translation>
        </message>
        <message>
            <source>Not an address: %1</source>
            <translation>Keine Adresse: %1</translation>
        </message>
        <message>
            <source>%1 is in the list already.</source>
            <translation>%1 steht schon in der Liste.</translation>
        </message>
        <message>
            <source>Send mail to %1 again?</source>
            <translation>Wieder Mail an %1 senden?</translation>
        </message>
        <message>
            <source>Send mail to these %L1 addresses again?</source>
            <translation>Wieder Mail an diese %L1 Adressen senden?</translation>
        </message>
        <message>
            <source>CSV files (*.csv);;All files (*)</source>
            <translation>CSV-Dateien (*.csv);;Alle Dateien (*)</translation>
        </message>
        <message>
            <source>Export the suppression list</source>
            <translation>Sperrliste exportieren</translation>
        </message>
        <message>
            <source>suppression list.csv</source>
            <translation>Sperrliste.csv</translation>
        </message>
        <message>
            <source>Import addresses</source>
            <translation>Adressen importieren</translation>
        </message>
        <message>
            <source>%L1 addresses added, %L2 in the list already.</source>
            <translation>%L1 Adressen hinzugefügt, %L2 standen schon in der Liste.</translation>
        </message>
        <message>
            <source>Address</source>
            <translation>Adresse</translation>
        </message>
        <message>
            <source>Reason</source>
            <translation>Grund</translation>
        </message>
        <message>
            <source>Since</source>
            <translation>Seit</translation>
        </message>
        <message>
            <source>From</source>
            <translation>Von</translation>
        </message>
        <message>
            <source>
%L1 lines left out:
</source>
            <translation>
%L1 Zeilen ausgelassen:
</translation>
        </message>
    </context>
    <context>
        <name>DataSourceBox</name>
        <message>
            <source>CSV file …</source>
            <translation>CSV-Datei …</translation>
        </message>
        <message>
            <source>CSV file as data source</source>
            <translation>CSV-Datei als Datenquelle</translation>
        </message>
        <message>
            <source>CSV files (*.csv);;All files (*)</source>
            <translation>CSV-Dateien (*.csv);;Alle Dateien (*)</translation>
        </message>
    </context>
    <context>
        <name>AddressDialog</name>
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
        <name>TerminalProgress</name>
        <message>
            <source>Written: </source>
            <translation>Geschrieben: </translation>
        </message>
        <message>
            <source>Sent to: </source>
            <translation>Gesendet an: </translation>
        </message>
        <message>
            <source>Not sent: </source>
            <translation>Nicht gesendet: </translation>
        </message>
        <message>
            <source>Uncertain: </source>
            <translation>Ungewiss: </translation>
        </message>
        <message>
            <source>Error sending: </source>
            <translation>Fehler beim Senden: </translation>
        </message>
        <message>
            <source>Failed: %L1</source>
            <translation>Fehlgeschlagen: %L1</translation>
        </message>
        <message>
            <source>Uncertain: %L1</source>
            <translation>Ungewiss: %L1</translation>
        </message>
    </context>
    <context>
        <name>AboutDialog</name>
        <message>
            <source>About Lettrovia</source>
            <translation>Über Lettrovia</translation>
        </message>
        <message>
            <source>Sends one personalised mail to every recipient of a database query.</source>
            <translation>Sendet jedem Empfänger einer Datenbankabfrage einen persönlichen Serienbrief.</translation>
        </message>
        <message>
            <source>&lt;b&gt;Lettrovia&lt;/b&gt; %1</source>
            <translation>&lt;b&gt;Lettrovia&lt;/b&gt; %1</translation>
        </message>
    </context>
    <context>
        <name>ConfigDialog</name>
        <message>
            <source>Choose the attachment folder</source>
            <translation>Anhangsordner wählen</translation>
        </message>
        <message>
            <source>Address of your mail server</source>
            <translation>Adresse Ihres Mailservers</translation>
        </message>
        <message>
            <source>Your name</source>
            <translation>Ihr Name</translation>
        </message>
        <message>
            <source>Your e-mail address</source>
            <translation>Ihre E-Mail-Adresse</translation>
        </message>
        <message>
            <source>None</source>
            <translation>Keine</translation>
        </message>
        <message>
            <source>STARTTLS</source>
            <translation>STARTTLS</translation>
        </message>
        <message>
            <source>TLS</source>
            <translation>TLS</translation>
        </message>
        <message>
            <source>How the connection to the mail server is encrypted</source>
            <translation>Wie die Verbindung zum Mailserver verschlüsselt ist</translation>
        </message>
        <message>
            <source>Login name at the mail server; empty: no login</source>
            <translation>Anmeldename beim Mailserver; leer: keine Anmeldung</translation>
        </message>
        <message>
            <source>Kept in the desktop's secret store, never in the settings file</source>
            <translation>Liegt im Schlüsselbund des Desktops, nie in der Einstellungsdatei</translation>
        </message>
        <message>
            <source>Test connection</source>
            <translation>Verbindung testen</translation>
        </message>
        <message>
            <source>Connect and log in without sending a mail</source>
            <translation>Verbinden und anmelden, ohne eine Mail zu senden</translation>
        </message>
        <message>
            <source>Mail server:</source>
            <translation>Mailserver:</translation>
        </message>
        <message>
            <source>Sender name:</source>
            <translation>Name des Absenders:</translation>
        </message>
        <message>
            <source>Sender address:</source>
            <translation>Adresse des Absenders:</translation>
        </message>
        <message>
            <source>Security:</source>
            <translation>Sicherheit:</translation>
        </message>
        <message>
            <source>User name:</source>
            <translation>Benutzername:</translation>
        </message>
        <message>
            <source>Password:</source>
            <translation>Passwort:</translation>
        </message>
        <message>
            <source>Send formatted mail texts also as HTML</source>
            <translation>Formatierte Brieftexte auch als HTML senden</translation>
        </message>
        <message>
            <source>An RTF mail text goes out as plain text and as HTML with its pictures</source>
            <translation>Ein RTF-Brieftext geht als reiner Text und als HTML mit seinen Bildern hinaus</translation>
        </message>
        <message>
            <source>E-mail</source>
            <translation>E-Mail</translation>
        </message>
        <message>
            <source>Select the data source</source>
            <translation>Datenquelle wählen</translation>
        </message>
        <message>
            <source>&amp;ODBC Administrator</source>
            <translation>&amp;ODBC-Administrator</translation>
        </message>
        <message>
            <source>Start the ODBC administrator</source>
            <translation>ODBC-Administrator starten</translation>
        </message>
        <message>
            <source>Data source:</source>
            <translation>Datenquelle:</translation>
        </message>
        <message>
            <source>Write-back SQL:</source>
            <translation>SQL zum Zurückschreiben:</translation>
        </message>
        <message>
            <source>Database</source>
            <translation>Datenbank</translation>
        </message>
        <message>
            <source>E-mail:</source>
            <translation>E-Mail:</translation>
        </message>
        <message>
            <source>First name:</source>
            <translation>Vorname:</translation>
        </message>
        <message>
            <source>Last name:</source>
            <translation>Nachname:</translation>
        </message>
        <message>
            <source>Info:</source>
            <translation>Info:</translation>
        </message>
        <message>
            <source>Field names</source>
            <translation>Feldnamen</translation>
        </message>
        <message>
            <source>Column holding each recipient's own attachment; empty: none</source>
            <translation>Spalte mit dem eigenen Anhang jedes Empfängers; leer: keiner</translation>
        </message>
        <message>
            <source>Relative paths start here, and no attachment may lie outside it</source>
            <translation>Relative Pfade beginnen hier, und kein Anhang darf außerhalb liegen</translation>
        </message>
        <message>
            <source>mailto: and/or https: addresses with placeholders; empty: no List-Unsubscribe header</source>
            <translation>mailto:- und/oder https:-Adressen mit Platzhaltern; leer: keine List-Unsubscribe-Kopfzeile</translation>
        </message>
        <message>
            <source>Personal attachment:</source>
            <translation>Persönlicher Anhang:</translation>
        </message>
        <message>
            <source>Attachment folder:</source>
            <translation>Anhangsordner:</translation>
        </message>
        <message>
            <source>List-Unsubscribe:</source>
            <translation>List-Unsubscribe:</translation>
        </message>
        <message>
            <source>Mailing</source>
            <translation>Serienbrief</translation>
        </message>
        <message>
            <source>Delivery</source>
            <translation>Versand</translation>
        </message>
        <message>
            <source>Bounces and replies</source>
            <translation>Rückläufer und Antworten</translation>
        </message>
        <message>
            <source>Signing</source>
            <translation>Signatur</translation>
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
            <source>Configuration</source>
            <translation>Einstellungen</translation>
        </message>
        <message>
            <source>Attachment folder not found: %1</source>
            <translation>Anhangsordner nicht gefunden: %1</translation>
        </message>
        <message>
            <source>No secret store answered: the password is kept for this session only.</source>
            <translation>Kein Schlüsselbund hat geantwortet: Das Passwort gilt nur für diese Sitzung.</translation>
        </message>
        <message>
            <source>No secret store answered: the mailbox password is kept for this session only.</source>
            <translation>Kein Schlüsselbund hat geantwortet: Das Passwort des Postfachs gilt nur für diese Sitzung.</translation>
        </message>
        <message>
            <source>Attachment folder</source>
            <translation>Anhangsordner</translation>
        </message>
        <message>
            <source>The server accepts connections; no login was tried.</source>
            <translation>Der Server nimmt Verbindungen an; eine Anmeldung wurde nicht versucht.</translation>
        </message>
        <message>
            <source>Logged in as %1 (AUTH %2). No mail was sent.</source>
            <translation>Angemeldet als %1 (AUTH %2). Es wurde keine Mail gesendet.</translation>
        </message>
        <message>
            <source>Failed: </source>
            <translation>Fehlgeschlagen: </translation>
        </message>
        <message>
            <source>none received</source>
            <translation>keine erhalten</translation>
        </message>
        <message>
            <source>Server: %1</source>
            <translation>Server: %1</translation>
        </message>
        <message>
            <source>Greeting: %1</source>
            <translation>Begrüßung: %1</translation>
        </message>
        <message>
            <source>Capabilities: %1</source>
            <translation>Fähigkeiten: %1</translation>
        </message>
        <message>
            <source>Connection: %1</source>
            <translation>Verbindung: %1</translation>
        </message>
        <message>
            <source>encrypted (TLS)</source>
            <translation>verschlüsselt (TLS)</translation>
        </message>
        <message>
            <source>not encrypted</source>
            <translation>nicht verschlüsselt</translation>
        </message>
        <message>
            <source>Outcome: %1</source>
            <translation>Ergebnis: %1</translation>
        </message>
        <message>
            <source>Run after each mail the server accepted; first ? = time sent, second ? = address; empty: nothing is written back</source>
            <translation>Läuft nach jeder Mail, die der Server angenommen hat; erstes ? = Sendezeit, zweites ? = Adresse; leer: nichts wird zurückgeschrieben</translation>
        </message>
        <message>
            <source>unchanged</source>
            <translation>unverändert</translation>
        </message>
    </context>
    <context>
        <name>MailTextEditor</name>
        <message>
            <source>Mail text</source>
            <translation>Brieftext</translation>
        </message>
        <message>
            <source>&amp;File</source>
            <translation>&amp;Datei</translation>
        </message>
        <message>
            <source>&amp;Open ...</source>
            <translation>Ö&amp;ffnen ...</translation>
        </message>
        <message>
            <source>Save &amp;as ...</source>
            <translation>Speichern &amp;unter ...</translation>
        </message>
        <message>
            <source>&amp;Save</source>
            <translation>&amp;Speichern</translation>
        </message>
        <message>
            <source>Exit</source>
            <translation>Beenden</translation>
        </message>
        <message>
            <source>&amp;Edit</source>
            <translation>&amp;Bearbeiten</translation>
        </message>
        <message>
            <source>&amp;Undo</source>
            <translation>&amp;Rückgängig</translation>
        </message>
        <message>
            <source>&amp;Redo</source>
            <translation>&amp;Wiederherstellen</translation>
        </message>
        <message>
            <source>Cu&amp;t</source>
            <translation>&amp;Ausschneiden</translation>
        </message>
        <message>
            <source>&amp;Copy</source>
            <translation>&amp;Kopieren</translation>
        </message>
        <message>
            <source>&amp;Paste</source>
            <translation>E&amp;infügen</translation>
        </message>
        <message>
            <source>&amp;Insert Field</source>
            <translation>Feld &amp;einfügen</translation>
        </message>
        <message>
            <source>&amp;Name</source>
            <translation>&amp;Name</translation>
        </message>
        <message>
            <source>&amp;Firstname</source>
            <translation>&amp;Vorname</translation>
        </message>
        <message>
            <source>&amp;Date</source>
            <translation>D&amp;atum</translation>
        </message>
        <message>
            <source>&amp;Time</source>
            <translation>Uhr&amp;zeit</translation>
        </message>
        <message>
            <source>Open File</source>
            <translation>Datei öffnen</translation>
        </message>
        <message>
            <source>Save File</source>
            <translation>Datei speichern</translation>
        </message>
        <message>
            <source>&amp;If … else</source>
            <translation>&amp;Wenn … sonst</translation>
        </message>
        <message>
            <source>Editor - </source>
            <translation>Editor - </translation>
        </message>
        <message>
            <source>Untitled</source>
            <translation>Unbenannt</translation>
        </message>
        <message>
            <source>Your text has been changed.<byte value="xd" />
Do you want to save?</source>
            <translation>Ihr Text wurde geändert.
Wollen Sie ihn speichern?</translation>
        </message>
        <message>
            <source>All files (*)</source>
            <translation>Alle Dateien (*)</translation>
        </message>
        <message>
            <source>Textfiles (*.txt)</source>
            <translation>Textdateien (*.txt)</translation>
        </message>
        <message>
            <source>RTF files (*.rtf)</source>
            <translation>RTF-Dateien (*.rtf)</translation>
        </message>
        <message>
            <source>Mail texts (*.txt *.rtf)</source>
            <translation>Brieftexte (*.txt *.rtf)</translation>
        </message>
        <message>
            <source>HTML files (*.html *.htm)</source>
            <translation>HTML-Dateien (*.html *.htm)</translation>
        </message>
    </context>
    <context>
        <name>HelpWindow</name>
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
        <name>LogView</name>
        <message>
            <source>Activity log</source>
            <translation>Aktivitätsprotokoll</translation>
        </message>
        <message>
            <source>Clear Log</source>
            <translation>Protokoll leeren</translation>
        </message>
        <message>
            <source> Log File</source>
            <translation> Logdatei</translation>
        </message>
    </context>
    <context>
        <name>MainWindow</name>
        <message>
            <source>Mail text</source>
            <translation>Brieftext</translation>
        </message>
        <message>
            <source>The text of the text file, as each recipient gets it with the placeholders filled in</source>
            <translation>Der Text der Textdatei, wie jeder Empfänger ihn mit ausgefüllten Platzhaltern erhält</translation>
        </message>
        <message>
            <source>Show &amp;text beside the icons</source>
            <translation>&amp;Text neben den Symbolen zeigen</translation>
        </message>
        <message>
            <source>Start Mailing</source>
            <translation>Serienbrief starten</translation>
        </message>
        <message>
            <source>Send</source>
            <translation>Senden</translation>
        </message>
        <message>
            <source>Preview and test mail</source>
            <translation>Vorschau und Testmail</translation>
        </message>
        <message>
            <source>Preview</source>
            <translation>Vorschau</translation>
        </message>
        <message>
            <source>View/Edit Database</source>
            <translation>Datenbank anzeigen/bearbeiten</translation>
        </message>
        <message>
            <source>Database</source>
            <translation>Datenbank</translation>
        </message>
        <message>
            <source>View Logfile</source>
            <translation>Logdatei anzeigen</translation>
        </message>
        <message>
            <source>Log</source>
            <translation>Protokoll</translation>
        </message>
        <message>
            <source>Failed recipients</source>
            <translation>Fehlgeschlagene Empfänger</translation>
        </message>
        <message>
            <source>Failures</source>
            <translation>Fehlschläge</translation>
        </message>
        <message>
            <source>Export failed recipients ...</source>
            <translation>Fehlgeschlagene Empfänger exportieren ...</translation>
        </message>
        <message>
            <source>Send again to failed recipients</source>
            <translation>Erneut an fehlgeschlagene Empfänger senden</translation>
        </message>
        <message>
            <source>Process mailbox (bounces and replies)</source>
            <translation>Postfach verarbeiten (Rückläufer und Antworten)</translation>
        </message>
        <message>
            <source>Mailbox</source>
            <translation>Postfach</translation>
        </message>
        <message>
            <source>Process mailbox</source>
            <translation>Postfach verarbeiten</translation>
        </message>
        <message>
            <source>Suppression list ...</source>
            <translation>Sperrliste ...</translation>
        </message>
        <message>
            <source>Report of a mailing ...</source>
            <translation>Bericht eines Serienbriefs ...</translation>
        </message>
        <message>
            <source>Configuration</source>
            <translation>Einstellungen</translation>
        </message>
        <message>
            <source>Configure</source>
            <translation>Einstellen</translation>
        </message>
        <message>
            <source>Help</source>
            <translation>Hilfe</translation>
        </message>
        <message>
            <source> Database </source>
            <translation> Datenbank </translation>
        </message>
        <message>
            <source>&amp;SQL</source>
            <translation>&amp;SQL</translation>
        </message>
        <message>
            <source>&amp;Result</source>
            <translation>&amp;Ergebnis</translation>
        </message>
        <message>
            <source>&amp;Delete</source>
            <translation>&amp;Löschen</translation>
        </message>
        <message>
            <source> Mailing </source>
            <translation> Serienbrief </translation>
        </message>
        <message>
            <source>S&amp;ubject</source>
            <translation>Be&amp;treff</translation>
        </message>
        <message>
            <source>&amp;Textfile</source>
            <translation>Te&amp;xtdatei</translation>
        </message>
        <message>
            <source>Open Textfile</source>
            <translation>Textdatei öffnen</translation>
        </message>
        <message>
            <source>Text</source>
            <translation>Text</translation>
        </message>
        <message>
            <source>Edit Textfile</source>
            <translation>Textdatei bearbeiten</translation>
        </message>
        <message>
            <source>&amp;Attachment</source>
            <translation>&amp;Anhang</translation>
        </message>
        <message>
            <source>Open Attachmentfile</source>
            <translation>Anhangsdatei öffnen</translation>
        </message>
        <message>
            <source>Attachment</source>
            <translation>Anhang</translation>
        </message>
        <message>
            <source>All files (*.*)|*.*</source>
            <translation>Alle Dateien (*.*)|*.*</translation>
        </message>
        <message>
            <source>Save</source>
            <translation>Speichern</translation>
        </message>
        <message>
            <source>Clear</source>
            <translation>Leeren</translation>
        </message>
        <message>
            <source>Lettrovia</source>
            <translation>Lettrovia</translation>
        </message>
        <message>
            <source>Do you really want to quit?</source>
            <translation>Wollen Sie das Programm wirklich beenden?</translation>
        </message>
        <message>
            <source>No mailbox is set: give one on the "Bounces and replies" page of the configuration.</source>
            <translation>Kein Postfach eingestellt: Geben Sie eines auf der Seite „Rückläufer und Antworten“ der Einstellungen an.</translation>
        </message>
        <message>
            <source>The mailbox could not be read to the end:
%1</source>
            <translation>Das Postfach konnte nicht bis zum Ende gelesen werden:
%1</translation>
        </message>
        <message>
            <source>No failed recipients to send to again.</source>
            <translation>Es gibt keine fehlgeschlagenen Empfänger, an die erneut gesendet werden könnte.</translation>
        </message>
        <message>
            <source>Export failed recipients</source>
            <translation>Fehlgeschlagene Empfänger exportieren</translation>
        </message>
        <message>
            <source>failed recipients.csv</source>
            <translation>fehlgeschlagene Empfänger.csv</translation>
        </message>
        <message>
            <source>Failed recipients written to %1</source>
            <translation>Fehlgeschlagene Empfänger nach %1 geschrieben</translation>
        </message>
        <message>
            <source>%L1 messages in a row could not be sent.
Go on with the mailing?</source>
            <translation>%L1 Nachrichten in Folge konnten nicht gesendet werden.
Mit dem Serienbrief fortfahren?</translation>
        </message>
        <message>
            <source>The attachment file was not found:
%1
Nothing was sent.</source>
            <translation>Die Anhangsdatei wurde nicht gefunden:
%1
Es wurde nichts gesendet.</translation>
        </message>
        <message>
            <source>Mail %L1 of %L2: %3 %4: %5   Errors: %L6</source>
            <translation>Mail %L1 von %L2: %3 %4: %5   Fehler: %L6</translation>
        </message>
        <message>
            <source>Sending mail ... ERROR</source>
            <translation>Mail wird gesendet ... FEHLER</translation>
        </message>
        <message>
            <source>Sending mail ...</source>
            <translation>Mail wird gesendet ...</translation>
        </message>
        <message>
            <source>Sending mail ... OK</source>
            <translation>Mail wird gesendet ... OK</translation>
        </message>
        <message>
            <source>The mail server refused the login (%1).
</source>
            <translation>Der Mailserver hat die Anmeldung abgelehnt (%1).
</translation>
        </message>
        <message>
            <source>Could not connect to datasource!</source>
            <translation>Keine Verbindung zur Datenquelle!</translation>
        </message>
        <message>
            <source>The rows come from a CSV file, which is only read, so they are read-only here.</source>
            <translation>Die Zeilen stammen aus einer CSV-Datei, die nur gelesen wird; hier sind sie schreibgeschützt.</translation>
        </message>
        <message>
            <source>1 recipient</source>
            <translation>1 Empfänger</translation>
        </message>
        <message>
            <source>%L1 recipients</source>
            <translation>%L1 Empfänger</translation>
        </message>
        <message>
            <source>Textfile "%1" not found.</source>
            <translation>Textdatei „%1“ nicht gefunden.</translation>
        </message>
        <message>
            <source>Error loading file "%1".</source>
            <translation>Fehler beim Laden der Datei „%1“.</translation>
        </message>
        <message>
            <source>Attachmentfile not found!</source>
            <translation>Anhangsdatei nicht gefunden!</translation>
        </message>
        <message>
            <source>Save Textfile to "%1"?</source>
            <translation>Textdatei nach „%1“ speichern?</translation>
        </message>
        <message>
            <source>Clear Text?</source>
            <translation>Text leeren?</translation>
        </message>
        <message>
            <source>Mail texts (*.txt *.rtf)|*.txt;*.rtf|Textfiles (*.txt)|*.txt|RTF files (*.rtf)|*.rtf|All files (*.*)|*.*</source>
            <translation>Brieftexte (*.txt *.rtf)|*.txt;*.rtf|Textdateien (*.txt)|*.txt|RTF-Dateien (*.rtf)|*.rtf|Alle Dateien (*.*)|*.*</translation>
        </message>
        <message>
            <source>CSV files (*.csv);;All files (*)</source>
            <translation>CSV-Dateien (*.csv);;Alle Dateien (*)</translation>
        </message>
        <message>
            <source>
Nothing was sent.</source>
            <translation>
Es wurde nichts gesendet.</translation>
        </message>
    </context>
    <context>
        <name>PasswordPrompt</name>
        <message>
            <source>No secret store keeps this password; it is kept for this session only.</source>
            <translation>Kein Schlüsselbund bewahrt dieses Passwort; es gilt nur für diese Sitzung.</translation>
        </message>
        <message>
            <source>Mail Server Password</source>
            <translation>Passwort des Mailservers</translation>
        </message>
        <message>
            <source>The mail server refused the password for %1.
Password:</source>
            <translation>Der Mailserver hat das Passwort für %1 abgelehnt.
Passwort:</translation>
        </message>
        <message>
            <source>Password for %1:</source>
            <translation>Passwort für %1:</translation>
        </message>
    </context>
    <context>
        <name>PreviewWindow</name>
        <message>
            <source>Preview</source>
            <translation>Vorschau</translation>
        </message>
        <message>
            <source>Attachment</source>
            <translation>Anhang</translation>
        </message>
        <message>
            <source>Size</source>
            <translation>Größe</translation>
        </message>
        <message>
            <source>Message</source>
            <translation>Nachricht</translation>
        </message>
        <message>
            <source>Headers</source>
            <translation>Kopfzeilen</translation>
        </message>
        <message>
            <source>Attachments</source>
            <translation>Anhänge</translation>
        </message>
        <message>
            <source>Source</source>
            <translation>Quelltext</translation>
        </message>
        <message>
            <source>Check</source>
            <translation>Prüfung</translation>
        </message>
        <message>
            <source>Where to set it</source>
            <translation>Wo es eingestellt wird</translation>
        </message>
        <message>
            <source>Checklist</source>
            <translation>Checkliste</translation>
        </message>
        <message>
            <source>&lt; &amp;Previous</source>
            <translation>&lt; &amp;Zurück</translation>
        </message>
        <message>
            <source>&amp;Next &gt;</source>
            <translation>&amp;Weiter &gt;</translation>
        </message>
        <message>
            <source>Where the test mail goes</source>
            <translation>Wohin die Testmail geht</translation>
        </message>
        <message>
            <source>Send &amp;test</source>
            <translation>&amp;Test senden</translation>
        </message>
        <message>
            <source>Send this recipient's mail to the address beside</source>
            <translation>Die Mail dieses Empfängers an die Adresse daneben senden</translation>
        </message>
        <message>
            <source>Close</source>
            <translation>Schließen</translation>
        </message>
        <message>
            <source>Test to:</source>
            <translation>Test an:</translation>
        </message>
        <message>
            <source>No recipients</source>
            <translation>Keine Empfänger</translation>
        </message>
        <message>
            <source>The result holds no recipient.</source>
            <translation>Das Ergebnis enthält keinen Empfänger.</translation>
        </message>
        <message>
            <source>Recipient %L1 of %L2: %3 %4 &lt;%5&gt;</source>
            <translation>Empfänger %L1 von %L2: %3 %4 &lt;%5&gt;</translation>
        </message>
        <message>
            <source>Checklist (%L1)</source>
            <translation>Checkliste (%L1)</translation>
        </message>
        <message>
            <source>From: (no sender address)</source>
            <translation>Von: (keine Absenderadresse)</translation>
        </message>
        <message>
            <source>From: </source>
            <translation>Von: </translation>
        </message>
        <message>
            <source>To: </source>
            <translation>An: </translation>
        </message>
        <message>
            <source>Subject: </source>
            <translation>Betreff: </translation>
        </message>
        <message>
            <source>Attachments (%L1)</source>
            <translation>Anhänge (%L1)</translation>
        </message>
        <message>
            <source>The test mail was not sent:
</source>
            <translation>Die Testmail wurde nicht gesendet:
</translation>
        </message>
        <message>
            <source>Test mail sent to </source>
            <translation>Testmail gesendet an </translation>
        </message>
    </context>
    <context>
        <name>ProgressDialog</name>
        <message>
            <source>Sending mail ...</source>
            <translation>Mail wird gesendet ...</translation>
        </message>
    </context>
    <context>
        <name>ProgressView</name>
        <message>
            <source>Please wait  ....</source>
            <translation>Bitte warten ...</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Abbrechen</translation>
        </message>
    </context>
    <context>
        <name>DatabaseWindow</name>
        <message>
            <source>Result</source>
            <translation>Ergebnis</translation>
        </message>
        <message>
            <source>View/Edit Database</source>
            <translation>Datenbank anzeigen/bearbeiten</translation>
        </message>
        <message>
            <source>Filter</source>
            <translation>Filter</translation>
        </message>
        <message>
            <source>Shows only the rows with this text in any column</source>
            <translation>Zeigt nur die Zeilen mit diesem Text in einer Spalte</translation>
        </message>
        <message>
            <source>No query has run yet.</source>
            <translation>Es ist noch keine Abfrage gelaufen.</translation>
        </message>
        <message>
            <source>The change was not written:
%1</source>
            <translation>Die Änderung wurde nicht geschrieben:
%1</translation>
        </message>
    </context>
</TS>
