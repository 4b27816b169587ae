#!/usr/bin/env bash
# Answers the install-time questions of the packages in packages.txt before apt-get runs (as root):
# Postfix is only a test peer, started under a temporary folder, so the system gets no mail set-up.
set -euo pipefail
echo "postfix postfix/main_mailer_type select No configuration" | debconf-set-selections
