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
        <name>BouncesPage</name>
        <message>
            <source>bounce@example.org</source>
            <translation>bounce@example.org</translation>
        </message>
        <message>
            <source>The IMAP server of the mailbox that bounces and replies arrive in.</source>
            <translation>Le serveur IMAP de la boîte où arrivent les retours et les réponses.</translation>
        </message>
        <message>
            <source>default (993, or 143)</source>
            <translation>par défaut (993 ou 143)</translation>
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
            <translation>Aucune</translation>
        </message>
        <message>
            <source>Temporary failures (4.x.x) that suppress an address ...</source>
            <translation>Échecs temporaires (4.x.x) qui bloquent une adresse ...</translation>
        </message>
        <message>
            <source> days</source>
            <translation> jours</translation>
        </message>
        <message>
            <source>... when they fall within this many days.</source>
            <translation>... quand ils surviennent en autant de jours.</translation>
        </message>
        <message>
            <source>Bounce address:</source>
            <translation>Adresse de retour :</translation>
        </message>
        <message>
            <source>Mailbox server:</source>
            <translation>Serveur de la boîte aux lettres :</translation>
        </message>
        <message>
            <source>Port:</source>
            <translation>Port :</translation>
        </message>
        <message>
            <source>Security:</source>
            <translation>Sécurité :</translation>
        </message>
        <message>
            <source>User name:</source>
            <translation>Nom d’utilisateur :</translation>
        </message>
        <message>
            <source>Password:</source>
            <translation>Mot de passe :</translation>
        </message>
        <message>
            <source>Folder:</source>
            <translation>Dossier :</translation>
        </message>
        <message>
            <source>Move processed to:</source>
            <translation>Déplacer les messages traités vers :</translation>
        </message>
        <message>
            <source>Opt-out statement:</source>
            <translation>Requête de désinscription :</translation>
        </message>
        <message>
            <source>Soft bounces that suppress:</source>
            <translation>Retours temporaires qui bloquent :</translation>
        </message>
        <message>
            <source>Write-back per event:</source>
            <translation>Réécriture par événement :</translation>
        </message>
        <message>
            <source>The envelope sender of every message, e.g. bounce@example.org; its local part gets "+TOKEN" so that a bounce names its recipient. Empty: the sender's address.</source>
            <translation>L’expéditeur d’enveloppe de chaque message, p. ex. bounce@example.org ; sa partie locale reçoit « +TOKEN » pour qu’un retour nomme son destinataire. Vide : l’adresse de l’expéditeur.</translation>
        </message>
        <message>
            <source>Certificates and host names are always checked. Without TLS a login is refused unless the server is on this machine.</source>
            <translation>Les certificats et les noms d’hôte sont toujours vérifiés. Sans TLS, une connexion est refusée sauf si le serveur est sur cette machine.</translation>
        </message>
        <message>
            <source>The mailbox's user name.</source>
            <translation>Le nom d’utilisateur de la boîte aux lettres.</translation>
        </message>
        <message>
            <source>Kept in the desktop's secret store; leave empty to keep the stored one.</source>
            <translation>Gardé dans le trousseau du bureau ; laisser vide pour garder celui qui est enregistré.</translation>
        </message>
        <message>
            <source>The folder that is read; usually INBOX.</source>
            <translation>Le dossier lu ; en général INBOX.</translation>
        </message>
        <message>
            <source>Where handled reports and requests are moved. Empty: they stay, flagged. Nothing is ever deleted.</source>
            <translation>Où sont déplacés les rapports et demandes traités. Vide : ils restent, marqués. Rien n’est jamais supprimé.</translation>
        </message>
        <message>
            <source>An SQL statement whose first column holds the database's own opt-out addresses; every run skips them.</source>
            <translation>Une requête SQL dont la première colonne contient les adresses désinscrites de la base ; chaque envoi les ignore.</translation>
        </message>
        <message>
            <source>Run on the data source for each bounce, complaint or unsubscribe, with the parameters address, reason and time, e.g. UPDATE mailing SET OptOut = 1 WHERE EMail = ?</source>
            <translation>Exécutée sur la source de données pour chaque retour, plainte ou désinscription, avec les paramètres adresse, motif et heure, p. ex. UPDATE mailing SET OptOut = 1 WHERE EMail = ?</translation>
        </message>
        <message>
            <source>within:</source>
            <translation>en :</translation>
        </message>
    </context>
    <context>
        <name>CommandLine</name>
        <message>
            <source>Unexpected argument '%1'.</source>
            <translation>Argument inattendu « %1 ».</translation>
        </message>
        <message>
            <source>Qt's option '-%1' does not go with --run.</source>
            <translation>L’option Qt « -%1 » ne va pas avec --run.</translation>
        </message>
        <message>
            <source>Option '--%1' needs --run.</source>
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
        <name>CommandLineRun</name>
        <message>
            <source>The mail server refused the password. Password for %1: </source>
            <translation>Le serveur de courrier a refusé le mot de passe. Mot de passe pour %1 : </translation>
        </message>
        <message>
            <source>Password for %1: </source>
            <translation>Mot de passe pour %1 : </translation>
        </message>
        <message>
            <source>Reading row %L1 of the query failed: %2</source>
            <translation>La lecture de la ligne %L1 de la requête a échoué : %2</translation>
        </message>
        <message>
            <source>No SQL statement: give one with --sql.</source>
            <translation>Pas de requête SQL : indiquez-en une avec --sql.</translation>
        </message>
        <message>
            <source>No data source is set in %1.</source>
            <translation>Aucune source de données n’est définie dans %1.</translation>
        </message>
        <message>
            <source>No mail server is set in %1.</source>
            <translation>Aucun serveur de courrier n’est défini dans %1.</translation>
        </message>
        <message>
            <source>The folder %1 holds messages already; choose an empty one for --dry-run.</source>
            <translation>Le dossier %1 contient déjà des messages ; choisissez-en un vide pour --dry-run.</translation>
        </message>
        <message>
            <source>The query failed: %1</source>
            <translation>La requête a échoué : %1</translation>
        </message>
        <message>
            <source>Could not connect to datasource! %1</source>
            <translation>Connexion à la source de données impossible ! %1</translation>
        </message>
        <message>
            <source>Attachmentfile not found! %1</source>
            <translation>Fichier joint introuvable ! %1</translation>
        </message>
        <message>
            <source>No sender address is set in %1 (the window sets it under Configuration, page "E-mail").</source>
            <translation>Aucune adresse d’expéditeur n’est définie dans %1 (la fenêtre la règle sous Configuration, page « Courriel »).</translation>
        </message>
        <message>
            <source>
Answer with --all to send it to everybody again.</source>
            <translation>
Répondez avec --all pour l’envoyer de nouveau à tous.</translation>
        </message>
        <message>
            <source>
Answer with --resume (only the others) or --all (everybody again).</source>
            <translation>
Répondez avec --resume (seulement les autres) ou --all (de nouveau tous).</translation>
        </message>
        <message>
            <source>The subject "%1" is not in the subject history.</source>
            <translation>L’objet « %1 » n’est pas dans l’historique des objets.</translation>
        </message>
        <message>
            <source>The subject "%1" has no mail text file.</source>
            <translation>L’objet « %1 » n’a pas de fichier de texte.</translation>
        </message>
        <message>
            <source>The mail text of "%1" is empty (%2); give --allow-empty-text to send it all the same.</source>
            <translation>Le texte de « %1 » est vide (%2) ; indiquez --allow-empty-text pour l’envoyer quand même.</translation>
        </message>
        <message>
            <source>The mail server refused the login (%1); the mailing was stopped.</source>
            <translation>Le serveur de courrier a refusé l’identification (%1) ; le publipostage a été arrêté.</translation>
        </message>
        <message>
            <source>Mailing stopped by user.</source>
            <translation>Publipostage arrêté par l’utilisateur.</translation>
        </message>
    </context>
    <context>
        <name>DeliveryPage</name>
        <message>
            <source>no limit</source>
            <translation>sans limite</translation>
        </message>
        <message>
            <source>Messages per connection:</source>
            <translation>Messages par connexion :</translation>
        </message>
        <message>
            <source>Parallel connections:</source>
            <translation>Connexions parallèles :</translation>
        </message>
        <message>
            <source>Messages per minute:</source>
            <translation>Messages par minute :</translation>
        </message>
        <message>
            <source>Messages per hour:</source>
            <translation>Messages par heure :</translation>
        </message>
        <message>
            <source>Retries:</source>
            <translation>Nouvelles tentatives :</translation>
        </message>
        <message>
            <source>First retry after:</source>
            <translation>Première tentative après :</translation>
        </message>
        <message>
            <source>Pause after failures in a row:</source>
            <translation>Pause après échecs successifs :</translation>
        </message>
        <message>
            <source>Servers:</source>
            <translation>Serveurs :</translation>
        </message>
        <message>
            <source>Messages sent over one connection before a new one is opened. 1: a connection of its own for every message; 0: no limit. Providers often allow 50 to 100 per connection.</source>
            <translation>Messages envoyés sur une connexion avant d’en ouvrir une nouvelle. 1 : une connexion par message ; 0 : sans limite. Les fournisseurs en permettent souvent 50 à 100 par connexion.</translation>
        </message>
        <message>
            <source>Connections to the Mail-Server at the same time. Many providers allow 2 to 5 per account; your own server may take up to 16.</source>
            <translation>Connexions simultanées au serveur de courrier. Beaucoup de fournisseurs en permettent 2 à 5 par compte ; votre propre serveur en accepte jusqu’à 16.</translation>
        </message>
        <message>
            <source>Messages sent in any minute at most; 0: no limit. Typical provider limits lie between 20 and 100 per minute.</source>
            <translation>Messages envoyés au plus par minute ; 0 : sans limite. Les limites habituelles des fournisseurs vont de 20 à 100 par minute.</translation>
        </message>
        <message>
            <source>Messages sent in any hour at most; 0: no limit. Providers often allow 100 to 500 per hour, bulk mail services several thousand.</source>
            <translation>Messages envoyés au plus par heure ; 0 : sans limite. Les fournisseurs en permettent souvent 100 à 500 par heure, les services d’envoi en masse plusieurs milliers.</translation>
        </message>
        <message>
            <source>How often a temporary failure (a 4xx reply such as greylisting, no connection, a time-out) is tried again while the other recipients go on; a 5xx refusal is final. 3 is common.</source>
            <translation>Combien de fois un échec temporaire (une réponse 4xx comme le greylisting, pas de connexion, un délai dépassé) est retenté pendant que les autres destinataires continuent ; un refus 5xx est définitif. 3 est courant.</translation>
        </message>
        <message>
            <source>Seconds before the first retry; each further retry waits twice as long. Greylisting servers usually accept again after 1 to 5 minutes.</source>
            <translation>Secondes avant la première nouvelle tentative ; chaque suivante attend deux fois plus. Les serveurs à greylisting acceptent en général de nouveau après 1 à 5 minutes.</translation>
        </message>
        <message>
            <source> s</source>
            <translation> s</translation>
        </message>
        <message>
            <source>After this many failed messages in a row the mailing stops and asks whether to go on; a provider that blocks you fails every message. 0: never ask.</source>
            <translation>Après autant de messages en échec de suite, le publipostage s’arrête et demande s’il faut continuer ; un fournisseur qui vous bloque fait échouer chaque message. 0 : ne jamais demander.</translation>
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
            <translation>Police</translation>
        </message>
        <message>
            <source>Size</source>
            <translation>Taille</translation>
        </message>
        <message>
            <source>Text &amp;colour ...</source>
            <translation>&amp;Couleur du texte ...</translation>
        </message>
        <message>
            <source>&amp;Highlight ...</source>
            <translation>&amp;Surligner ...</translation>
        </message>
        <message>
            <source>&amp;Bulleted list</source>
            <translation>Liste à &amp;puces</translation>
        </message>
        <message>
            <source>&amp;Numbered list</source>
            <translation>Liste &amp;numérotée</translation>
        </message>
        <message>
            <source>&amp;Indent</source>
            <translation>&amp;Retrait</translation>
        </message>
        <message>
            <source>&amp;Outdent</source>
            <translation>Retrait &amp;négatif</translation>
        </message>
        <message>
            <source>&amp;Link ...</source>
            <translation>&amp;Lien ...</translation>
        </message>
        <message>
            <source>Insert &amp;picture ...</source>
            <translation>Insérer une &amp;image ...</translation>
        </message>
        <message>
            <source>Insert &amp;table ...</source>
            <translation>Insérer un &amp;tableau ...</translation>
        </message>
        <message>
            <source>C&amp;lear formatting</source>
            <translation>&amp;Effacer la mise en forme</translation>
        </message>
        <message>
            <source>Insert picture</source>
            <translation>Insérer une image</translation>
        </message>
        <message>
            <source>Pictures (*.png *.jpg *.jpeg)</source>
            <translation>Images (*.png *.jpg *.jpeg)</translation>
        </message>
        <message>
            <source>Text colour</source>
            <translation>Couleur du texte</translation>
        </message>
        <message>
            <source>Highlight</source>
            <translation>Surlignage</translation>
        </message>
        <message>
            <source>Align &amp;left</source>
            <translation>Aligner à &amp;gauche</translation>
        </message>
        <message>
            <source>Align &amp;right</source>
            <translation>Aligner à &amp;droite</translation>
        </message>
        <message>
            <source>Link</source>
            <translation>Lien</translation>
        </message>
        <message>
            <source>Address (https://…, mailto:…):</source>
            <translation>Adresse (https://…, mailto:…) :</translation>
        </message>
        <message>
            <source>A link goes to an address beginning with https://, http:// or mailto:, not to "%1".</source>
            <translation>Un lien mène à une adresse commençant par https://, http:// ou mailto:, pas à « %1 ».</translation>
        </message>
        <message>
            <source>Insert table</source>
            <translation>Insérer un tableau</translation>
        </message>
        <message>
            <source>Rows:</source>
            <translation>Lignes :</translation>
        </message>
        <message>
            <source>Columns:</source>
            <translation>Colonnes :</translation>
        </message>
        <message>
            <source>&amp;Bold</source>
            <translation>&amp;Gras</translation>
        </message>
        <message>
            <source>&amp;Italic</source>
            <translation>&amp;Italique</translation>
        </message>
        <message>
            <source>&amp;Underline</source>
            <translation>&amp;Souligné</translation>
        </message>
        <message>
            <source>&amp;Strike-out</source>
            <translation>&amp;Barré</translation>
        </message>
        <message>
            <source>C&amp;entre</source>
            <translation>&amp;Centré</translation>
        </message>
        <message>
            <source>&amp;Justify</source>
            <translation>&amp;Justifié</translation>
        </message>
    </context>
    <context>
        <name>MailboxProcessor</name>
        <message>
            <source>%1 read: %2, %3, %4, %L5 unsubscribed, %L6 left for a person</source>
            <translation>Boîte lue, %1 : %2, %3, %4, désinscriptions : %L5, à traiter à la main : %L6</translation>
        </message>
        <message>
            <source>message</source>
            <translation>message</translation>
        </message>
        <message>
            <source>messages</source>
            <translation>messages</translation>
        </message>
        <message>
            <source>hard bounce</source>
            <translation>retour définitif</translation>
        </message>
        <message>
            <source>hard bounces</source>
            <translation>retours définitifs</translation>
        </message>
        <message>
            <source>soft bounce</source>
            <translation>retour temporaire</translation>
        </message>
        <message>
            <source>soft bounces</source>
            <translation>retours temporaires</translation>
        </message>
        <message>
            <source>complaint</source>
            <translation>plainte</translation>
        </message>
        <message>
            <source>complaints</source>
            <translation>plaintes</translation>
        </message>
    </context>
    <context>
        <name>MailingJournal</name>
        <message>
            <source>Everybody on the list (%L1 %2) already has this mailing, sent on %3.</source>
            <translation>Tous ceux de la liste (%L1 %2) ont déjà ce publipostage, envoyé le %3.</translation>
        </message>
        <message>
            <source>recipient</source>
            <translation>destinataire</translation>
        </message>
        <message>
            <source>recipients</source>
            <translation>destinataires</translation>
        </message>
        <message>
            <source>
Nobody knows whether these received it, the connection broke before the server's answer:
</source>
            <translation>
Personne ne sait si ceux-ci l’ont reçu, la connexion a été coupée avant la réponse du serveur :
</translation>
        </message>
        <message>
            <source>
Send it to all of them again?</source>
            <translation>
L’envoyer de nouveau à tous ?</translation>
        </message>
        <message>
            <source>%L1 of %L2 recipients already received this mailing on %3</source>
            <translation>%L1 destinataires sur %L2 ont déjà reçu ce publipostage le %3</translation>
        </message>
        <message>
            <source>, and %L1 may have received it</source>
            <translation>, et %L1 l’ont peut-être reçu</translation>
        </message>
        <message>
            <source>. Send only to the other %L1?</source>
            <translation>. Envoyer seulement aux %L1 autres ?</translation>
        </message>
        <message>
            <source>
Nobody knows whether these received it, the connection broke before the server's answer; Yes skips them too:
</source>
            <translation>
Personne ne sait si ceux-ci l’ont reçu, la connexion a été coupée avant la réponse du serveur ; Oui les ignore aussi :
</translation>
        </message>
    </context>
    <context>
        <name>MailingReport</name>
        <message>
            <source>accepted</source>
            <translation>acceptés</translation>
        </message>
        <message>
            <source>refused</source>
            <translation>refusés</translation>
        </message>
        <message>
            <source>failed</source>
            <translation>en échec</translation>
        </message>
        <message>
            <source>uncertain</source>
            <translation>incertains</translation>
        </message>
        <message>
            <source>skipped</source>
            <translation>ignorés</translation>
        </message>
        <message>
            <source>bounced</source>
            <translation>non distribués</translation>
        </message>
        <message>
            <source>complained</source>
            <translation>plaintes</translation>
        </message>
        <message>
            <source>unsubscribed</source>
            <translation>désinscrits</translation>
        </message>
        <message>
            <source>no reply</source>
            <translation>pas de réponse</translation>
        </message>
    </context>
    <context>
        <name>MailingReportDocument</name>
        <message>
            <source>None.</source>
            <translation>Aucun.</translation>
        </message>
        <message>
            <source>Recipients</source>
            <translation>Destinataires</translation>
        </message>
        <message>
            <source>No message accepted</source>
            <translation>Aucun message accepté</translation>
        </message>
        <message>
            <source>Mailing "%1"</source>
            <translation>Publipostage « %1 »</translation>
        </message>
        <message>
            <source>Prepared %1</source>
            <translation>Préparé le %1</translation>
        </message>
        <message>
            <source>Recipients by state</source>
            <translation>Destinataires par état</translation>
        </message>
        <message>
            <source>Deliveries over time</source>
            <translation>Remises au fil du temps</translation>
        </message>
        <message>
            <source>Counts</source>
            <translation>Décomptes</translation>
        </message>
        <message>
            <source>State</source>
            <translation>État</translation>
        </message>
        <message>
            <source>Failures by reply code</source>
            <translation>Échecs par code de réponse</translation>
        </message>
        <message>
            <source>Code</source>
            <translation>Code</translation>
        </message>
        <message>
            <source>Failures by recipient domain</source>
            <translation>Échecs par domaine du destinataire</translation>
        </message>
        <message>
            <source>Domain</source>
            <translation>Domaine</translation>
        </message>
    </context>
    <context>
        <name>MailingSetup</name>
        <message>
            <source>The letter cannot be sent as it stands:
</source>
            <translation>La lettre ne peut pas être envoyée en l’état :
</translation>
        </message>
        <message>
            <source>The mail text is empty.
Send the mailing with an empty text?</source>
            <translation>Le texte du courriel est vide.
Envoyer le publipostage avec un texte vide ?</translation>
        </message>
        <message>
            <source>The mailing cannot start:
</source>
            <translation>Le publipostage ne peut pas démarrer :
</translation>
        </message>
        <message>
            <source>The mailing uses recipients&apos; tokens, but no secret store is at hand.</source>
            <translation>Le publipostage utilise des jetons de destinataires, mais aucun trousseau n’est disponible.</translation>
        </message>
    </context>
    <context>
        <name>MailingRun</name>
        <message>
            <source>Recipient %L1 of %L2</source>
            <translation>Destinataire %L1 sur %L2</translation>
        </message>
        <message>
            <source>Sent: %L1   Failed: %L2</source>
            <translation>Envoyés : %L1   Échecs : %L2</translation>
        </message>
        <message>
            <source>   Uncertain: %L1</source>
            <translation>   Incertains : %L1</translation>
        </message>
        <message>
            <source>Time left: estimating ...</source>
            <translation>Temps restant : estimation ...</translation>
        </message>
        <message>
            <source>Time left: </source>
            <translation>Temps restant : </translation>
        </message>
        <message>
            <source>Waiting to try again: next attempt in %L1 s</source>
            <translation>Attente avant nouvelle tentative : prochain essai dans %L1 s</translation>
        </message>
        <message>
            <source>Start mailing?
%1 %2 through %3</source>
            <translation>Lancer le publipostage ?
%1 %2 par %3</translation>
        </message>
        <message>
            <source>recipient</source>
            <translation>destinataire</translation>
        </message>
        <message>
            <source>recipients</source>
            <translation>destinataires</translation>
        </message>
        <message>
            <source>
%1 suppressed %2 skipped</source>
            <translation>
%1 %2 bloquées ignorées</translation>
        </message>
        <message>
            <source>address</source>
            <translation>adresse</translation>
        </message>
        <message>
            <source>addresses</source>
            <translation>adresses</translation>
        </message>
        <message>
            <source>No sender address is set, so no mail can go out.
Enter it under Configuration (tool bar), on the page "E-mail", as "Sender address".</source>
            <translation>Aucune adresse d’expéditeur n’est définie, aucun courriel ne peut donc partir.
Saisissez-la sous Configuration (barre d’outils), page « Courriel », comme « Adresse de l’expéditeur ».</translation>
        </message>
        <message>
            <source>%L1 %2 sent, %L3 failed</source>
            <translation>%L1 %2 envoyés, %L3 en échec</translation>
        </message>
        <message>
            <source>message</source>
            <translation>message</translation>
        </message>
        <message>
            <source>messages</source>
            <translation>messages</translation>
        </message>
        <message>
            <source>, %L1 uncertain</source>
            <translation>, %L1 incertains</translation>
        </message>
        <message>
            <source>Mailing stopped: %1, %L2 not tried.</source>
            <translation>Publipostage arrêté : %1, %L2 non tentés.</translation>
        </message>
        <message>
            <source>Mailing done: %1.</source>
            <translation>Publipostage terminé : %1.</translation>
        </message>
        <message>
            <source>%L1 %2 may have received the mail: the connection broke before the server's answer, so they are not sent again:
</source>
            <translation>%L1 %2 ont peut-être reçu le courriel : la connexion a été coupée avant la réponse du serveur, il ne leur est donc pas renvoyé :
</translation>
        </message>
        <message>
            <source>Waiting for the rate limit: next message in %L1 s</source>
            <translation>Attente du débit maximal : prochain message dans %L1 s</translation>
        </message>
        <message>
            <source>%L1 sent, %L2 failed</source>
            <translation>%L1 envoyés, %L2 en échec</translation>
        </message>
    </context>
    <context>
        <name>Placeholders</name>
        <message>
            <source>Subject: </source>
            <translation>Objet : </translation>
        </message>
        <message>
            <source>Line %1: </source>
            <translation>Ligne %1 : </translation>
        </message>
        <message>
            <source> matches no column of the result. Send anyway?</source>
            <translation> ne correspond à aucune colonne du résultat. Envoyer quand même ?</translation>
        </message>
        <message>
            <source> match no column of the result. Send anyway?</source>
            <translation> ne correspondent à aucune colonne du résultat. Envoyer quand même ?</translation>
        </message>
    </context>
    <context>
        <name>ReportWindow</name>
        <message>
            <source>Mailing</source>
            <translation>Publipostage</translation>
        </message>
        <message>
            <source>Report of a mailing</source>
            <translation>Rapport d’un publipostage</translation>
        </message>
        <message>
            <source>Export &amp;PDF ...</source>
            <translation>Exporter en &amp;PDF ...</translation>
        </message>
        <message>
            <source>Export &amp;HTML ...</source>
            <translation>Exporter en &amp;HTML ...</translation>
        </message>
        <message>
            <source>Close</source>
            <translation>Fermer</translation>
        </message>
        <message>
            <source>Export the report</source>
            <translation>Exporter le rapport</translation>
        </message>
        <message>
            <source>mailing report.%1</source>
            <translation>rapport de publipostage.%1</translation>
        </message>
        <message>
            <source>PDF files (*.pdf)</source>
            <translation>Fichiers PDF (*.pdf)</translation>
        </message>
        <message>
            <source>HTML files (*.html)</source>
            <translation>Fichiers HTML (*.html)</translation>
        </message>
        <message>
            <source>&lt;p&gt;No mailing has been sent yet.&lt;/p&gt;</source>
            <translation>&lt;p&gt;Aucun publipostage n’a encore été envoyé.&lt;/p&gt;</translation>
        </message>
    </context>
    <context>
        <name>SenderChecklist</name>
        <message>
            <source>Configuration, Signing page</source>
            <translation>Configuration, page Signature</translation>
        </message>
        <message>
            <source>The messages are not signed (DKIM)</source>
            <translation>Les messages ne sont pas signés (DKIM)</translation>
        </message>
        <message>
            <source>Signed for %1, the sender's domain</source>
            <translation>Signé pour %1, le domaine de l’expéditeur</translation>
        </message>
        <message>
            <source>Signed for %1, but the sender's domain is %2: receivers that check DMARC do not count the signature</source>
            <translation>Signé pour %1, mais le domaine de l’expéditeur est %2 : les destinataires qui vérifient DMARC ne comptent pas la signature</translation>
        </message>
        <message>
            <source>sender address on the EMail page, DKIM domain on the Signing page</source>
            <translation>adresse d’expéditeur sur la page Courriel, domaine DKIM sur la page Signature</translation>
        </message>
        <message>
            <source>Configuration, Mailing page, List-Unsubscribe</source>
            <translation>Configuration, page Publipostage, List-Unsubscribe</translation>
        </message>
        <message>
            <source>One-click unsubscribe (List-Unsubscribe)</source>
            <translation>Désinscription en un clic (List-Unsubscribe)</translation>
        </message>
        <message>
            <source>%1 recipients, but no one-click unsubscribe: large receivers expect List-Unsubscribe with an https: address from %2 recipients on</source>
            <translation>%1 destinataires, mais pas de désinscription en un clic : les grands services de réception attendent List-Unsubscribe avec une adresse https: à partir de %2 destinataires</translation>
        </message>
        <message>
            <source>No List-Unsubscribe (expected from %1 recipients on)</source>
            <translation>Pas de List-Unsubscribe (attendu à partir de %1 destinataires)</translation>
        </message>
        <message>
            <source>List-Unsubscribe without one-click (an https: address adds it)</source>
            <translation>List-Unsubscribe sans désinscription en un clic (une adresse https: l’ajoute)</translation>
        </message>
        <message>
            <source>The message has no plain text</source>
            <translation>Le message n’a pas de texte brut</translation>
        </message>
        <message>
            <source>the mail text</source>
            <translation>le texte du courriel</translation>
        </message>
        <message>
            <source>Plain text</source>
            <translation>Texte brut</translation>
        </message>
        <message>
            <source>Plain text with its HTML alternative</source>
            <translation>Texte brut avec son alternative HTML</translation>
        </message>
        <message>
            <source>A message is %1: many servers refuse messages over %2</source>
            <translation>Un message fait %1 : beaucoup de serveurs refusent les messages de plus de %2</translation>
        </message>
        <message>
            <source>the attachment</source>
            <translation>la pièce jointe</translation>
        </message>
        <message>
            <source>Message size %1</source>
            <translation>Taille du message %1</translation>
        </message>
        <message>
            <source>No bounce address: bounces come back to the sender address %1</source>
            <translation>Pas d’adresse de retour : les retours reviennent à l’adresse d’expéditeur %1</translation>
        </message>
        <message>
            <source>the bounce address (BounceAddress in the settings file)</source>
            <translation>l’adresse de retour (BounceAddress dans le fichier de paramètres)</translation>
        </message>
        <message>
            <source>Bounces go to %1</source>
            <translation>Les retours vont à %1</translation>
        </message>
    </context>
    <context>
        <name>ServerList</name>
        <message>
            <source>Add server</source>
            <translation>Ajouter un serveur</translation>
        </message>
        <message>
            <source>Remove</source>
            <translation>Supprimer</translation>
        </message>
        <message>
            <source>as the main server</source>
            <translation>comme le serveur principal</translation>
        </message>
        <message>
            <source>None</source>
            <translation>Aucune</translation>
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
            <translation>Serveur</translation>
        </message>
        <message>
            <source>Security</source>
            <translation>Sécurité</translation>
        </message>
        <message>
            <source>User name</source>
            <translation>Nom d’utilisateur</translation>
        </message>
        <message>
            <source>Weight</source>
            <translation>Poids</translation>
        </message>
        <message>
            <source>Connections</source>
            <translation>Connexions</translation>
        </message>
        <message>
            <source>Password</source>
            <translation>Mot de passe</translation>
        </message>
        <message>
            <source>More submission servers: the messages are spread over them by weight; a server that refuses connections, fails TLS or answers 421 is set aside for a while and the others take its messages. Empty: the mail server of the EMail page alone.</source>
            <translation>Autres serveurs de soumission : les messages sont répartis entre eux selon leur poids ; un serveur qui refuse les connexions, échoue en TLS ou répond 421 est mis de côté un moment et les autres prennent ses messages. Vide : le seul serveur de courrier de la page Courriel.</translation>
        </message>
        <message>
            <source>as set</source>
            <translation>comme réglé</translation>
        </message>
        <message>
            <source>unchanged</source>
            <translation>inchangé</translation>
        </message>
    </context>
    <context>
        <name>SigningPage</name>
        <message>
            <source>The name the public key is published under (s=)</source>
            <translation>Le nom sous lequel la clé publique est publiée (s=)</translation>
        </message>
        <message>
            <source>Publish this TXT record in your domain's DNS before signed mail goes out</source>
            <translation>Publiez cet enregistrement TXT dans le DNS de votre domaine avant l’envoi de courriels signés</translation>
        </message>
        <message>
            <source>DKIM domain:</source>
            <translation>Domaine DKIM :</translation>
        </message>
        <message>
            <source>Selector:</source>
            <translation>Sélecteur :</translation>
        </message>
        <message>
            <source>Private key file:</source>
            <translation>Fichier de la clé privée :</translation>
        </message>
        <message>
            <source>DNS TXT record:</source>
            <translation>Enregistrement DNS TXT :</translation>
        </message>
        <message>
            <source>DKIM private key</source>
            <translation>Clé privée DKIM</translation>
        </message>
        <message>
            <source>PEM files (*.pem *.key);;All files (*)</source>
            <translation>Fichiers PEM (*.pem *.key);;Tous les fichiers (*)</translation>
        </message>
        <message>
            <source>Messages go unsigned.</source>
            <translation>Les messages partent sans signature.</translation>
        </message>
        <message>
            <source>Messages are signed for %1.</source>
            <translation>Les messages sont signés pour %1.</translation>
        </message>
        <message>
            <source>The domain that signs (d=); it should be the domain of the sender address. Empty fields: messages go unsigned.</source>
            <translation>Le domaine qui signe (d=) ; ce devrait être le domaine de l’adresse d’expéditeur. Champs vides : les messages partent sans signature.</translation>
        </message>
        <message>
            <source>The private key, PEM: RSA of 2048 bits or more, or Ed25519 (openssl genpkey -algorithm ed25519 -out dkim.pem). Readable by you only.</source>
            <translation>La clé privée, PEM : RSA de 2048 bits ou plus, ou Ed25519 (openssl genpkey -algorithm ed25519 -out dkim.pem). Lisible par vous seul.</translation>
        </message>
    </context>
    <context>
        <name>SuppressionCsv</name>
        <message>
            <source>line %1: no address</source>
            <translation>ligne %1 : pas d’adresse</translation>
        </message>
        <message>
            <source>line %1: not an address: %2</source>
            <translation>ligne %1 : pas une adresse : %2</translation>
        </message>
    </context>
    <context>
        <name>SuppressionList</name>
        <message>
            <source>unsubscribed</source>
            <translation>désinscription</translation>
        </message>
        <message>
            <source>hard bounce</source>
            <translation>retour définitif</translation>
        </message>
        <message>
            <source>%L1 soft bounces</source>
            <translation>%L1 retours temporaires</translation>
        </message>
        <message>
            <source>soft bounces</source>
            <translation>retours temporaires</translation>
        </message>
        <message>
            <source>complaint</source>
            <translation>plainte</translation>
        </message>
        <message>
            <source>added by hand</source>
            <translation>ajout à la main</translation>
        </message>
    </context>
    <context>
        <name>SuppressionWindow</name>
        <message>
            <source>Suppressed addresses</source>
            <translation>Adresses bloquées</translation>
        </message>
        <message>
            <source>Suppression list</source>
            <translation>Liste de blocage</translation>
        </message>
        <message>
            <source>Search addresses</source>
            <translation>Rechercher des adresses</translation>
        </message>
        <message>
            <source>Address to add</source>
            <translation>Adresse à ajouter</translation>
        </message>
        <message>
            <source>&amp;Add</source>
            <translation>&amp;Ajouter</translation>
        </message>
        <message>
            <source>&amp;Remove</source>
            <translation>&amp;Retirer</translation>
        </message>
        <message>
            <source>&amp;Import CSV ...</source>
            <translation>&amp;Importer un CSV ...</translation>
        </message>
        <message>
            <source>&amp;Export CSV ...</source>
            <translation>&amp;Exporter en CSV ...</translation>
        </message>
        <message>
            <source>Close</source>
            <translation>Fermer</translation>
        </message>
        <message>
            <source>mailing %1 %2</source>
            <translation>publipostage %1 %2</translation>
        </message>
        <message>
            <source>%L1 addresses</source>
            <translation>%L1 adresses</translation>
        </message>
        <message>
            <source>%L1 addresses match</source>
            <translation>%L1 adresses correspondent</translation>
        </message>
        <message>
            <source>Not an address: %1</source>
            <translation>Pas une adresse : %1</translation>
        </message>
        <message>
            <source>%1 is in the list already.</source>
            <translation>%1 est déjà dans la liste.</translation>
        </message>
        <message>
            <source>Send mail to %1 again?</source>
            <translation>Envoyer de nouveau du courrier à %1 ?</translation>
        </message>
        <message>
            <source>Send mail to these %L1 addresses again?</source>
            <translation>Envoyer de nouveau du courrier à ces %L1 adresses ?</translation>
        </message>
        <message>
            <source>CSV files (*.csv);;All files (*)</source>
            <translation>Fichiers CSV (*.csv);;Tous les fichiers (*)</translation>
        </message>
        <message>
            <source>Export the suppression list</source>
            <translation>Exporter la liste de blocage</translation>
        </message>
        <message>
            <source>suppression list.csv</source>
            <translation>liste de blocage.csv</translation>
        </message>
        <message>
            <source>Import addresses</source>
            <translation>Importer des adresses</translation>
        </message>
        <message>
            <source>%L1 addresses added, %L2 in the list already.</source>
            <translation>%L1 adresses ajoutées, %L2 déjà dans la liste.</translation>
        </message>
        <message>
            <source>Address</source>
            <translation>Adresse</translation>
        </message>
        <message>
            <source>Reason</source>
            <translation>Motif</translation>
        </message>
        <message>
            <source>Since</source>
            <translation>Depuis</translation>
        </message>
        <message>
            <source>From</source>
            <translation>De</translation>
        </message>
        <message>
            <source>
%L1 lines left out:
</source>
            <translation>
%L1 lignes laissées de côté :
</translation>
        </message>
    </context>
    <context>
        <name>DataSourceBox</name>
        <message>
            <source>CSV file …</source>
            <translation>Fichier CSV …</translation>
        </message>
        <message>
            <source>CSV file as data source</source>
            <translation>Fichier CSV comme source de données</translation>
        </message>
        <message>
            <source>CSV files (*.csv);;All files (*)</source>
            <translation>Fichiers CSV (*.csv);;Tous les fichiers (*)</translation>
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
        <name>TerminalProgress</name>
        <message>
            <source>Written: </source>
            <translation>Écrit : </translation>
        </message>
        <message>
            <source>Sent to: </source>
            <translation>Envoyé à : </translation>
        </message>
        <message>
            <source>Not sent: </source>
            <translation>Non envoyé : </translation>
        </message>
        <message>
            <source>Uncertain: </source>
            <translation>Incertain : </translation>
        </message>
        <message>
            <source>Error sending: </source>
            <translation>Erreur d’envoi : </translation>
        </message>
        <message>
            <source>Failed: %L1</source>
            <translation>Échecs : %L1</translation>
        </message>
        <message>
            <source>Uncertain: %L1</source>
            <translation>Incertains : %L1</translation>
        </message>
    </context>
    <context>
        <name>AboutDialog</name>
        <message>
            <source>About Lettrovia</source>
            <translation>À propos de Lettrovia</translation>
        </message>
        <message>
            <source>Sends one personalised mail to every recipient of a database query.</source>
            <translation>Envoie un courriel personnalisé à chaque destinataire d’une requête de base de données.</translation>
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
            <translation>Choisir le dossier des pièces jointes</translation>
        </message>
        <message>
            <source>Address of your mail server</source>
            <translation>Adresse de votre serveur de courrier</translation>
        </message>
        <message>
            <source>Your name</source>
            <translation>Votre nom</translation>
        </message>
        <message>
            <source>Your e-mail address</source>
            <translation>Votre adresse électronique</translation>
        </message>
        <message>
            <source>None</source>
            <translation>Aucune</translation>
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
            <translation>Comment la connexion au serveur de courrier est chiffrée</translation>
        </message>
        <message>
            <source>Login name at the mail server; empty: no login</source>
            <translation>Identifiant sur le serveur de courrier ; vide : pas d’identification</translation>
        </message>
        <message>
            <source>Kept in the desktop's secret store, never in the settings file</source>
            <translation>Gardé dans le trousseau du bureau, jamais dans le fichier de paramètres</translation>
        </message>
        <message>
            <source>Test connection</source>
            <translation>Tester la connexion</translation>
        </message>
        <message>
            <source>Connect and log in without sending a mail</source>
            <translation>Se connecter et s’identifier sans envoyer de courriel</translation>
        </message>
        <message>
            <source>Mail server:</source>
            <translation>Serveur de courrier :</translation>
        </message>
        <message>
            <source>Sender name:</source>
            <translation>Nom de l’expéditeur :</translation>
        </message>
        <message>
            <source>Sender address:</source>
            <translation>Adresse de l’expéditeur :</translation>
        </message>
        <message>
            <source>Security:</source>
            <translation>Sécurité :</translation>
        </message>
        <message>
            <source>User name:</source>
            <translation>Nom d’utilisateur :</translation>
        </message>
        <message>
            <source>Password:</source>
            <translation>Mot de passe :</translation>
        </message>
        <message>
            <source>Send formatted mail texts also as HTML</source>
            <translation>Envoyer aussi en HTML les textes mis en forme</translation>
        </message>
        <message>
            <source>An RTF mail text goes out as plain text and as HTML with its pictures</source>
            <translation>Un texte RTF part en texte brut et en HTML avec ses images</translation>
        </message>
        <message>
            <source>E-mail</source>
            <translation>Courriel</translation>
        </message>
        <message>
            <source>Select the data source</source>
            <translation>Choisir la source de données</translation>
        </message>
        <message>
            <source>&amp;ODBC Administrator</source>
            <translation>Administrateur &amp;ODBC</translation>
        </message>
        <message>
            <source>Start the ODBC administrator</source>
            <translation>Lancer l’administrateur ODBC</translation>
        </message>
        <message>
            <source>Data source:</source>
            <translation>Source de données :</translation>
        </message>
        <message>
            <source>Write-back SQL:</source>
            <translation>SQL de réécriture :</translation>
        </message>
        <message>
            <source>Database</source>
            <translation>Base de données</translation>
        </message>
        <message>
            <source>E-mail:</source>
            <translation>Courriel :</translation>
        </message>
        <message>
            <source>First name:</source>
            <translation>Prénom :</translation>
        </message>
        <message>
            <source>Last name:</source>
            <translation>Nom :</translation>
        </message>
        <message>
            <source>Info:</source>
            <translation>Info :</translation>
        </message>
        <message>
            <source>Field names</source>
            <translation>Noms des champs</translation>
        </message>
        <message>
            <source>Column holding each recipient's own attachment; empty: none</source>
            <translation>Colonne de la pièce jointe propre à chaque destinataire ; vide : aucune</translation>
        </message>
        <message>
            <source>Relative paths start here, and no attachment may lie outside it</source>
            <translation>Les chemins relatifs partent d’ici, et aucune pièce jointe ne peut se trouver en dehors</translation>
        </message>
        <message>
            <source>mailto: and/or https: addresses with placeholders; empty: no List-Unsubscribe header</source>
            <translation>Adresses mailto: et/ou https: avec champs de fusion ; vide : pas d’en-tête List-Unsubscribe</translation>
        </message>
        <message>
            <source>Personal attachment:</source>
            <translation>Pièce jointe personnelle :</translation>
        </message>
        <message>
            <source>Attachment folder:</source>
            <translation>Dossier des pièces jointes :</translation>
        </message>
        <message>
            <source>List-Unsubscribe:</source>
            <translation>List-Unsubscribe :</translation>
        </message>
        <message>
            <source>Mailing</source>
            <translation>Publipostage</translation>
        </message>
        <message>
            <source>Delivery</source>
            <translation>Envoi</translation>
        </message>
        <message>
            <source>Bounces and replies</source>
            <translation>Retours et réponses</translation>
        </message>
        <message>
            <source>Signing</source>
            <translation>Signature</translation>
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
            <source>Configuration</source>
            <translation>Configuration</translation>
        </message>
        <message>
            <source>Attachment folder not found: %1</source>
            <translation>Dossier des pièces jointes introuvable : %1</translation>
        </message>
        <message>
            <source>No secret store answered: the password is kept for this session only.</source>
            <translation>Aucun trousseau n’a répondu : le mot de passe n’est gardé que pour cette session.</translation>
        </message>
        <message>
            <source>No secret store answered: the mailbox password is kept for this session only.</source>
            <translation>Aucun trousseau n’a répondu : le mot de passe de la boîte n’est gardé que pour cette session.</translation>
        </message>
        <message>
            <source>Attachment folder</source>
            <translation>Dossier des pièces jointes</translation>
        </message>
        <message>
            <source>The server accepts connections; no login was tried.</source>
            <translation>Le serveur accepte les connexions ; aucune identification n’a été tentée.</translation>
        </message>
        <message>
            <source>Logged in as %1 (AUTH %2). No mail was sent.</source>
            <translation>Identifié en tant que %1 (AUTH %2). Aucun courriel n’a été envoyé.</translation>
        </message>
        <message>
            <source>Failed: </source>
            <translation>Échec : </translation>
        </message>
        <message>
            <source>none received</source>
            <translation>aucun reçu</translation>
        </message>
        <message>
            <source>Server: %1</source>
            <translation>Serveur : %1</translation>
        </message>
        <message>
            <source>Greeting: %1</source>
            <translation>Accueil : %1</translation>
        </message>
        <message>
            <source>Capabilities: %1</source>
            <translation>Capacités : %1</translation>
        </message>
        <message>
            <source>Connection: %1</source>
            <translation>Connexion : %1</translation>
        </message>
        <message>
            <source>encrypted (TLS)</source>
            <translation>chiffrée (TLS)</translation>
        </message>
        <message>
            <source>not encrypted</source>
            <translation>non chiffrée</translation>
        </message>
        <message>
            <source>Outcome: %1</source>
            <translation>Résultat : %1</translation>
        </message>
        <message>
            <source>Run after each mail the server accepted; first ? = time sent, second ? = address; empty: nothing is written back</source>
            <translation>Exécutée après chaque courriel accepté par le serveur ; premier ? = heure d’envoi, second ? = adresse ; vide : rien n’est réécrit</translation>
        </message>
        <message>
            <source>unchanged</source>
            <translation>inchangé</translation>
        </message>
    </context>
    <context>
        <name>MailTextEditor</name>
        <message>
            <source>Mail text</source>
            <translation>Texte du courriel</translation>
        </message>
        <message>
            <source>&amp;File</source>
            <translation>&amp;Fichier</translation>
        </message>
        <message>
            <source>&amp;Open ...</source>
            <translation>&amp;Ouvrir ...</translation>
        </message>
        <message>
            <source>Save &amp;as ...</source>
            <translation>Enregistrer &amp;sous ...</translation>
        </message>
        <message>
            <source>&amp;Save</source>
            <translation>&amp;Enregistrer</translation>
        </message>
        <message>
            <source>Exit</source>
            <translation>Quitter</translation>
        </message>
        <message>
            <source>&amp;Edit</source>
            <translation>É&amp;dition</translation>
        </message>
        <message>
            <source>&amp;Undo</source>
            <translation>&amp;Annuler</translation>
        </message>
        <message>
            <source>&amp;Redo</source>
            <translation>&amp;Rétablir</translation>
        </message>
        <message>
            <source>Cu&amp;t</source>
            <translation>Co&amp;uper</translation>
        </message>
        <message>
            <source>&amp;Copy</source>
            <translation>&amp;Copier</translation>
        </message>
        <message>
            <source>&amp;Paste</source>
            <translation>C&amp;oller</translation>
        </message>
        <message>
            <source>&amp;Insert Field</source>
            <translation>&amp;Insérer un champ</translation>
        </message>
        <message>
            <source>&amp;Name</source>
            <translation>&amp;Nom</translation>
        </message>
        <message>
            <source>&amp;Firstname</source>
            <translation>&amp;Prénom</translation>
        </message>
        <message>
            <source>&amp;Date</source>
            <translation>&amp;Date</translation>
        </message>
        <message>
            <source>&amp;Time</source>
            <translation>&amp;Heure</translation>
        </message>
        <message>
            <source>Open File</source>
            <translation>Ouvrir un fichier</translation>
        </message>
        <message>
            <source>Save File</source>
            <translation>Enregistrer le fichier</translation>
        </message>
        <message>
            <source>&amp;If … else</source>
            <translation>&amp;Si … sinon</translation>
        </message>
        <message>
            <source>Editor - </source>
            <translation>Éditeur - </translation>
        </message>
        <message>
            <source>Untitled</source>
            <translation>Sans titre</translation>
        </message>
        <message>
            <source>Your text has been changed.<byte value="xd" />
Do you want to save?</source>
            <translation>Votre texte a été modifié.
Voulez-vous l’enregistrer ?</translation>
        </message>
        <message>
            <source>All files (*)</source>
            <translation>Tous les fichiers (*)</translation>
        </message>
        <message>
            <source>Textfiles (*.txt)</source>
            <translation>Fichiers texte (*.txt)</translation>
        </message>
        <message>
            <source>RTF files (*.rtf)</source>
            <translation>Fichiers RTF (*.rtf)</translation>
        </message>
        <message>
            <source>Mail texts (*.txt *.rtf)</source>
            <translation>Textes de courriel (*.txt *.rtf)</translation>
        </message>
        <message>
            <source>HTML files (*.html *.htm)</source>
            <translation>Fichiers HTML (*.html *.htm)</translation>
        </message>
    </context>
    <context>
        <name>HelpWindow</name>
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
        <name>LogView</name>
        <message>
            <source>Activity log</source>
            <translation>Journal d’activité</translation>
        </message>
        <message>
            <source>Clear Log</source>
            <translation>Effacer le journal</translation>
        </message>
        <message>
            <source> Log File</source>
            <translation> Journal</translation>
        </message>
    </context>
    <context>
        <name>MainWindow</name>
        <message>
            <source>Mail text</source>
            <translation>Texte du courriel</translation>
        </message>
        <message>
            <source>The text of the text file, as each recipient gets it with the placeholders filled in</source>
            <translation>Le texte du fichier texte, tel que chaque destinataire le reçoit, champs de fusion remplis</translation>
        </message>
        <message>
            <source>Show &amp;text beside the icons</source>
            <translation>Afficher le &amp;texte à côté des icônes</translation>
        </message>
        <message>
            <source>Start Mailing</source>
            <translation>Lancer le publipostage</translation>
        </message>
        <message>
            <source>Send</source>
            <translation>Envoyer</translation>
        </message>
        <message>
            <source>Preview and test mail</source>
            <translation>Aperçu et courriel d’essai</translation>
        </message>
        <message>
            <source>Preview</source>
            <translation>Aperçu</translation>
        </message>
        <message>
            <source>View/Edit Database</source>
            <translation>Afficher/modifier la base de données</translation>
        </message>
        <message>
            <source>Database</source>
            <translation>Base de données</translation>
        </message>
        <message>
            <source>View Logfile</source>
            <translation>Afficher le journal</translation>
        </message>
        <message>
            <source>Log</source>
            <translation>Journal</translation>
        </message>
        <message>
            <source>Failed recipients</source>
            <translation>Destinataires en échec</translation>
        </message>
        <message>
            <source>Failures</source>
            <translation>Échecs</translation>
        </message>
        <message>
            <source>Export failed recipients ...</source>
            <translation>Exporter les destinataires en échec ...</translation>
        </message>
        <message>
            <source>Send again to failed recipients</source>
            <translation>Renvoyer aux destinataires en échec</translation>
        </message>
        <message>
            <source>Process mailbox (bounces and replies)</source>
            <translation>Traiter la boîte aux lettres (retours et réponses)</translation>
        </message>
        <message>
            <source>Mailbox</source>
            <translation>Boîte aux lettres</translation>
        </message>
        <message>
            <source>Process mailbox</source>
            <translation>Traiter la boîte aux lettres</translation>
        </message>
        <message>
            <source>Suppression list ...</source>
            <translation>Liste de blocage ...</translation>
        </message>
        <message>
            <source>Report of a mailing ...</source>
            <translation>Rapport d’un publipostage ...</translation>
        </message>
        <message>
            <source>Configuration</source>
            <translation>Configuration</translation>
        </message>
        <message>
            <source>Configure</source>
            <translation>Configurer</translation>
        </message>
        <message>
            <source>Help</source>
            <translation>Aide</translation>
        </message>
        <message>
            <source> Database </source>
            <translation> Base de données </translation>
        </message>
        <message>
            <source>&amp;SQL</source>
            <translation>&amp;SQL</translation>
        </message>
        <message>
            <source>&amp;Result</source>
            <translation>&amp;Résultat</translation>
        </message>
        <message>
            <source>&amp;Delete</source>
            <translation>&amp;Supprimer</translation>
        </message>
        <message>
            <source> Mailing </source>
            <translation> Publipostage </translation>
        </message>
        <message>
            <source>S&amp;ubject</source>
            <translation>&amp;Objet</translation>
        </message>
        <message>
            <source>&amp;Textfile</source>
            <translation>&amp;Fichier texte</translation>
        </message>
        <message>
            <source>Open Textfile</source>
            <translation>Ouvrir le fichier texte</translation>
        </message>
        <message>
            <source>Text</source>
            <translation>Texte</translation>
        </message>
        <message>
            <source>Edit Textfile</source>
            <translation>Modifier le fichier texte</translation>
        </message>
        <message>
            <source>&amp;Attachment</source>
            <translation>&amp;Pièce jointe</translation>
        </message>
        <message>
            <source>Open Attachmentfile</source>
            <translation>Ouvrir le fichier joint</translation>
        </message>
        <message>
            <source>Attachment</source>
            <translation>Pièce jointe</translation>
        </message>
        <message>
            <source>All files (*.*)|*.*</source>
            <translation>Tous les fichiers (*.*)|*.*</translation>
        </message>
        <message>
            <source>Save</source>
            <translation>Enregistrer</translation>
        </message>
        <message>
            <source>Clear</source>
            <translation>Effacer</translation>
        </message>
        <message>
            <source>Lettrovia</source>
            <translation>Lettrovia</translation>
        </message>
        <message>
            <source>Do you really want to quit?</source>
            <translation>Voulez-vous vraiment quitter ?</translation>
        </message>
        <message>
            <source>No mailbox is set: give one on the "Bounces and replies" page of the configuration.</source>
            <translation>Aucune boîte aux lettres n’est définie : indiquez-en une sur la page « Retours et réponses » de la configuration.</translation>
        </message>
        <message>
            <source>The mailbox could not be read to the end:
%1</source>
            <translation>La boîte aux lettres n’a pas pu être lue jusqu’au bout :
%1</translation>
        </message>
        <message>
            <source>No failed recipients to send to again.</source>
            <translation>Aucun destinataire en échec auquel renvoyer.</translation>
        </message>
        <message>
            <source>Export failed recipients</source>
            <translation>Exporter les destinataires en échec</translation>
        </message>
        <message>
            <source>failed recipients.csv</source>
            <translation>destinataires en échec.csv</translation>
        </message>
        <message>
            <source>Failed recipients written to %1</source>
            <translation>Destinataires en échec écrits dans %1</translation>
        </message>
        <message>
            <source>%L1 messages in a row could not be sent.
Go on with the mailing?</source>
            <translation>%L1 messages de suite n’ont pas pu être envoyés.
Poursuivre le publipostage ?</translation>
        </message>
        <message>
            <source>The attachment file was not found:
%1
Nothing was sent.</source>
            <translation>Le fichier joint est introuvable :
%1
Rien n’a été envoyé.</translation>
        </message>
        <message>
            <source>Mail %L1 of %L2: %3 %4: %5   Errors: %L6</source>
            <translation>Courriel %L1 sur %L2 : %3 %4 : %5   Erreurs : %L6</translation>
        </message>
        <message>
            <source>Sending mail ... ERROR</source>
            <translation>Envoi du courriel ... ERREUR</translation>
        </message>
        <message>
            <source>Sending mail ...</source>
            <translation>Envoi du courriel ...</translation>
        </message>
        <message>
            <source>Sending mail ... OK</source>
            <translation>Envoi du courriel ... OK</translation>
        </message>
        <message>
            <source>The mail server refused the login (%1).
</source>
            <translation>Le serveur de courrier a refusé l’identification (%1).
</translation>
        </message>
        <message>
            <source>Could not connect to datasource!</source>
            <translation>Connexion à la source de données impossible !</translation>
        </message>
        <message>
            <source>The rows come from a CSV file, which is only read, so they are read-only here.</source>
            <translation>Les lignes viennent d’un fichier CSV, qui est seulement lu ; elles sont donc en lecture seule ici.</translation>
        </message>
        <message>
            <source>1 recipient</source>
            <translation>1 destinataire</translation>
        </message>
        <message>
            <source>%L1 recipients</source>
            <translation>%L1 destinataires</translation>
        </message>
        <message>
            <source>Textfile "%1" not found.</source>
            <translation>Fichier texte « %1 » introuvable.</translation>
        </message>
        <message>
            <source>Error loading file "%1".</source>
            <translation>Erreur au chargement du fichier « %1 ».</translation>
        </message>
        <message>
            <source>Attachmentfile not found!</source>
            <translation>Fichier joint introuvable !</translation>
        </message>
        <message>
            <source>Save Textfile to "%1"?</source>
            <translation>Enregistrer le fichier texte sous « %1 » ?</translation>
        </message>
        <message>
            <source>Clear Text?</source>
            <translation>Effacer le texte ?</translation>
        </message>
        <message>
            <source>Mail texts (*.txt *.rtf)|*.txt;*.rtf|Textfiles (*.txt)|*.txt|RTF files (*.rtf)|*.rtf|All files (*.*)|*.*</source>
            <translation>Textes de courriel (*.txt *.rtf)|*.txt;*.rtf|Fichiers texte (*.txt)|*.txt|Fichiers RTF (*.rtf)|*.rtf|Tous les fichiers (*.*)|*.*</translation>
        </message>
        <message>
            <source>CSV files (*.csv);;All files (*)</source>
            <translation>Fichiers CSV (*.csv);;Tous les fichiers (*)</translation>
        </message>
        <message>
            <source>
Nothing was sent.</source>
            <translation>
Rien n’a été envoyé.</translation>
        </message>
    </context>
    <context>
        <name>PasswordPrompt</name>
        <message>
            <source>No secret store keeps this password; it is kept for this session only.</source>
            <translation>Aucun trousseau ne garde ce mot de passe ; il n’est conservé que pour cette session.</translation>
        </message>
        <message>
            <source>Mail Server Password</source>
            <translation>Mot de passe du serveur de courrier</translation>
        </message>
        <message>
            <source>The mail server refused the password for %1.
Password:</source>
            <translation>Le serveur de courrier a refusé le mot de passe pour %1.
Mot de passe :</translation>
        </message>
        <message>
            <source>Password for %1:</source>
            <translation>Mot de passe pour %1 :</translation>
        </message>
    </context>
    <context>
        <name>PreviewWindow</name>
        <message>
            <source>Preview</source>
            <translation>Aperçu</translation>
        </message>
        <message>
            <source>Attachment</source>
            <translation>Pièce jointe</translation>
        </message>
        <message>
            <source>Size</source>
            <translation>Taille</translation>
        </message>
        <message>
            <source>Message</source>
            <translation>Message</translation>
        </message>
        <message>
            <source>Headers</source>
            <translation>En-têtes</translation>
        </message>
        <message>
            <source>Attachments</source>
            <translation>Pièces jointes</translation>
        </message>
        <message>
            <source>Source</source>
            <translation>Source</translation>
        </message>
        <message>
            <source>Check</source>
            <translation>Vérification</translation>
        </message>
        <message>
            <source>Where to set it</source>
            <translation>Où le régler</translation>
        </message>
        <message>
            <source>Checklist</source>
            <translation>Liste de contrôle</translation>
        </message>
        <message>
            <source>&lt; &amp;Previous</source>
            <translation>&lt; &amp;Précédent</translation>
        </message>
        <message>
            <source>&amp;Next &gt;</source>
            <translation>&amp;Suivant &gt;</translation>
        </message>
        <message>
            <source>Where the test mail goes</source>
            <translation>Où va le courriel d’essai</translation>
        </message>
        <message>
            <source>Send &amp;test</source>
            <translation>Envoyer l’&amp;essai</translation>
        </message>
        <message>
            <source>Send this recipient's mail to the address beside</source>
            <translation>Envoyer le courriel de ce destinataire à l’adresse à côté</translation>
        </message>
        <message>
            <source>Close</source>
            <translation>Fermer</translation>
        </message>
        <message>
            <source>Test to:</source>
            <translation>Essai à :</translation>
        </message>
        <message>
            <source>No recipients</source>
            <translation>Aucun destinataire</translation>
        </message>
        <message>
            <source>The result holds no recipient.</source>
            <translation>Le résultat ne contient aucun destinataire.</translation>
        </message>
        <message>
            <source>Recipient %L1 of %L2: %3 %4 &lt;%5&gt;</source>
            <translation>Destinataire %L1 sur %L2 : %3 %4 &lt;%5&gt;</translation>
        </message>
        <message>
            <source>Checklist (%L1)</source>
            <translation>Liste de contrôle (%L1)</translation>
        </message>
        <message>
            <source>From: (no sender address)</source>
            <translation>De : (pas d’adresse d’expéditeur)</translation>
        </message>
        <message>
            <source>From: </source>
            <translation>De : </translation>
        </message>
        <message>
            <source>To: </source>
            <translation>À : </translation>
        </message>
        <message>
            <source>Subject: </source>
            <translation>Objet : </translation>
        </message>
        <message>
            <source>Attachments (%L1)</source>
            <translation>Pièces jointes (%L1)</translation>
        </message>
        <message>
            <source>The test mail was not sent:
</source>
            <translation>Le courriel d’essai n’a pas été envoyé :
</translation>
        </message>
        <message>
            <source>Test mail sent to </source>
            <translation>Courriel d’essai envoyé à </translation>
        </message>
    </context>
    <context>
        <name>ProgressDialog</name>
        <message>
            <source>Sending mail ...</source>
            <translation>Envoi du courriel ...</translation>
        </message>
    </context>
    <context>
        <name>ProgressView</name>
        <message>
            <source>Please wait  ....</source>
            <translation>Veuillez patienter ...</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Annuler</translation>
        </message>
    </context>
    <context>
        <name>DatabaseWindow</name>
        <message>
            <source>Result</source>
            <translation>Résultat</translation>
        </message>
        <message>
            <source>View/Edit Database</source>
            <translation>Afficher/modifier la base de données</translation>
        </message>
        <message>
            <source>Filter</source>
            <translation>Filtre</translation>
        </message>
        <message>
            <source>Shows only the rows with this text in any column</source>
            <translation>N’affiche que les lignes ayant ce texte dans une colonne</translation>
        </message>
        <message>
            <source>No query has run yet.</source>
            <translation>Aucune requête n’a encore été exécutée.</translation>
        </message>
        <message>
            <source>The change was not written:
%1</source>
            <translation>La modification n’a pas été écrite :
%1</translation>
        </message>
    </context>
</TS>
