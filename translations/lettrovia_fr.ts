<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>AccessibleNames</name>
    <message>
        <source>More tools</source>
        <translation>Autres outils</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>Unexpected argument &apos;%1&apos;.</source>
        <translation>Argument inattendu « %1 ».</translation>
    </message>
    <message>
        <source>Qt&apos;s option &apos;-%1&apos; does not go with --run.</source>
        <translation>L’option Qt « -%1 » ne va pas avec --run.</translation>
    </message>
    <message>
        <source>Option &apos;--%1&apos; needs --run.</source>
        <translation>L’option « --%1 » demande --run.</translation>
    </message>
    <message>
        <source>--run needs --subject with a subject of the history.</source>
        <translation>--run demande --subject avec un objet de l’historique.</translation>
    </message>
    <message>
        <source>--dry-run needs a folder.</source>
        <translation>--dry-run demande un dossier.</translation>
    </message>
    <message>
        <source>--resume and --all exclude each other.</source>
        <translation>--resume et --all s’excluent mutuellement.</translation>
    </message>
    <message>
        <source>--run, --process-mailbox, --suppression-import and --suppression-export exclude each other.</source>
        <translation>--run, --process-mailbox, --suppression-import et --suppression-export s’excluent mutuellement.</translation>
    </message>
    <message>
        <source>--suppression-%1 needs a file.</source>
        <translation>--suppression-%1 demande un fichier.</translation>
    </message>
    <message>
        <source>Usage: lettrovia [--help] [--version] [Qt options]
       lettrovia --run --subject SUBJECT [--sql STATEMENT] [--source SOURCE]
                 [--dry-run FOLDER] [--resume | --all] [--allow-empty-text] [--quiet]
       lettrovia --process-mailbox
       lettrovia --suppression-import FILE | --suppression-export FILE
</source>
        <translation>Usage : lettrovia [--help] [--version] [options Qt]
        lettrovia --run --subject OBJET [--sql REQUÊTE] [--source SOURCE]
                  [--dry-run DOSSIER] [--resume | --all] [--allow-empty-text] [--quiet]
        lettrovia --process-mailbox
        lettrovia --suppression-import FICHIER | --suppression-export FICHIER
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
        <translation>Envoie un courriel personnalisé à chaque destinataire d’une requête de base de données.

Options :
  -h, --help     Afficher cette aide et quitter.
  -v, --version  Afficher la version et quitter.

Publipostage depuis la ligne de commande, sans fenêtre :
  --run                Envoyer le publipostage et quitter.
  --subject OBJET      Un objet de l’historique ; son texte et sa pièce
                       jointe viennent avec lui.
  --sql REQUÊTE        La requête des destinataires (par défaut : la dernière
                       requête de l’historique).
  --source SOURCE      La source de données ODBC, ou un fichier CSV (FICHIER.csv)
                       dont la requête lit la table sous le nom FICHIER (par
                       défaut : la source de données des paramètres).
  --dry-run DOSSIER    Écrire chaque message dans DOSSIER comme fichier .eml
                       au lieu de l’envoyer.
  --resume             Reprendre un publipostage interrompu de cet objet.
  --all                Envoyer de nouveau à tous les destinataires.
  --allow-empty-text   Envoyer le publipostage même si son texte est vide.
  -q, --quiet          Ni progression ni bilan ; seulement les erreurs.
Tout le reste vient du fichier de paramètres. Code de sortie : 0 tous les
courriels acceptés, 1 certains ont échoué ou l’envoi a été interrompu,
2 arguments ou configuration incorrects.

Retours, plaintes et demandes de désinscription :
  --process-mailbox    Lire la boîte aux lettres de la section [Mailbox] des
                       paramètres et bloquer les adresses qu’elle signale.
  --suppression-import FICHIER  Ajouter les adresses d’un fichier CSV à la
                       liste de blocage.
  --suppression-export FICHIER  Écrire la liste de blocage en CSV.

Les options propres à Qt (-style, -platform, -display, -reverse, ...) sont transmises à Qt.
Voir lettrovia(1) pour les fichiers que le programme tient.
</translation>
    </message>
</context>
<context>
    <name>ReportWindow</name>
    <message>
        <source>Mailing</source>
        <translation>Publipostage</translation>
    </message>
</context>
<context>
    <name>SuppressionWindow</name>
    <message>
        <source>Suppressed addresses</source>
        <translation>Adresses bloquées</translation>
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
        <translation>Annuler</translation>
    </message>
    <message>
        <source>&amp;Name</source>
        <translation>&amp;Nom</translation>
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
        <translation>À propos de Lettrovia</translation>
    </message>
    <message>
        <source>Sends one personalised mail to every recipient of a database query.</source>
        <translation>Envoie un courriel personnalisé à chaque destinataire d’une requête de base de données.</translation>
    </message>
</context>
<context>
    <name>TfrmConfig</name>
    <message>
        <source>Choose the attachment folder</source>
        <translation>Choisir le dossier des pièces jointes</translation>
    </message>
</context>
<context>
    <name>TfrmEditor</name>
    <message>
        <source>Mail text</source>
        <translation>Texte du courriel</translation>
    </message>
</context>
<context>
    <name>TfrmHelp</name>
    <message>
        <source>Lettrovia Help</source>
        <translation>Aide de Lettrovia</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>À &amp;propos</translation>
    </message>
</context>
<context>
    <name>TfrmLogDlg</name>
    <message>
        <source>Activity log</source>
        <translation>Journal d’activité</translation>
    </message>
</context>
<context>
    <name>TfrmMain</name>
    <message>
        <source>Mail text</source>
        <translation>Texte du courriel</translation>
    </message>
    <message>
        <source>The text of the text file, as each recipient gets it with the placeholders filled in</source>
        <translation>Le texte du fichier texte, tel que chaque destinataire le reçoit, champs de fusion remplis</translation>
    </message>
</context>
<context>
    <name>TfrmPasswordPrompt</name>
    <message>
        <source>No secret store keeps this password; it is kept for this session only.</source>
        <translation>Aucun trousseau ne garde ce mot de passe ; il n’est conservé que pour cette session.</translation>
    </message>
</context>
<context>
    <name>Tfrmdbedit</name>
    <message>
        <source>Result</source>
        <translation>Résultat</translation>
    </message>
</context>
</TS>
