#pragma once

class MailMessage;

// A plain benchmark message of about size bytes of body, from sender@example.org to one recipient.
void fillMessage(MailMessage &message, int size);

// CPU time (user and system) this process has used so far, in seconds.
double cpuSeconds();
