#!/usr/bin/env python3
"""The layering check finds what it must in a small planted tree, and nothing in the legal includes."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layering  # noqa: E402


def plant(root, files):
    for path, text in files.items():
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(root, path), "w") as out:
            out.write(text)


class CheckLayering(unittest.TestCase):
    def findings(self, files):
        with tempfile.TemporaryDirectory() as root:
            plant(root, files)
            return check_layering.violations(root)

    def test_legal_includes_pass(self):
        self.assertEqual(self.findings({
            "crypto/A.h": "",
            "crypto/B.cpp": '#include "crypto/A.h"\n#include "A.h"\n#include <vector>\n',
            "pki/C.cpp": '#include "crypto/A.h"\n#  include "pki/C.h"\n// #include "ui/W.h"\n#include <sqlite3.h>\n',
            "pki/C.h": "",
            "mail/M.h": "",
            "ui/presenters/P.h": '#include "mail/M.h"\n#include "crypto/A.h"\n#include "Q.h"\n',
            "ui/presenters/Q.h": '#include "ui/presenters/P.h"\n#include <string>\n',
            "ui/W.h": '#include <QWidget>\n#include <QtCore/QString>\n#include "pki/C.h"\n#include "presenters/P.h"\n',
            "app/main.cpp": '#include "ui/W.h"\n#include "ui/presenters/P.h"\n#include <qglobal.h>\n',
            "tests/t.cpp": '#include "ui/W.h"\n#include <QtTest>\n#include "testing/D.h"\n',
            "tools/x.cpp": '#include "app/main.cpp"\n#include "testing/D.h"\n',
            "bench/b.cpp": '#include "testing/D.h"\n',
            "testing/D.h": '#include "ui/presenters/P.h"\n#include "ui/W.h"\n#include "D.h"\n#include <string>\n',
        }), [])

    def test_planted_violations_are_reported(self):
        found = self.findings({
            "crypto/A.h": '#include "platform/P.h"\n',
            "platform/P.h": '#include "../services/S.h"\n',
            "services/S.h": "",
            "pki/K.cpp": '#include <QString>\n#include <QtCore/QObject>\n#include <qglobal.h>\n',
            "mail/M.cpp": '#include "ui/W.h"\n',
            "ui/W.h": '#include "app/main.h"\n',
            "app/main.h": "",
        })
        self.assertEqual(sorted(line.split(": ")[0] for line in found), [
            "crypto/A.h:1", "mail/M.cpp:1", "pki/K.cpp:1", "pki/K.cpp:2", "pki/K.cpp:3", "platform/P.h:1",
            "ui/W.h:1",
        ])

    def test_presenters_include_no_window_and_no_qt(self):
        found = self.findings({
            "ui/W.h": "",
            "ui/presenters/P.h": '#include "ui/W.h"\n#include "../W.h"\n#include "app/main.h"\n',
            "ui/presenters/P.cpp": '#include <QString>\n#include <QtWidgets/QWidget>\n#include "QtCore"\n'
                                   '#include <QtGui>\n#include <qglobal.h>\n#include "P.h"\n',
            "app/main.h": "",
        })
        self.assertEqual(sorted(line.split(": ")[0] for line in found), [
            "ui/presenters/P.cpp:1", "ui/presenters/P.cpp:2", "ui/presenters/P.cpp:3", "ui/presenters/P.cpp:4",
            "ui/presenters/P.cpp:5", "ui/presenters/P.h:1", "ui/presenters/P.h:2", "ui/presenters/P.h:3",
        ])

    def test_only_tests_tools_and_bench_include_the_test_doubles(self):
        found = self.findings({
            "testing/D.h": '#include "app/main.h"\n#include <QWidget>\n#include "ui/presenters/P.h"\n',
            "testing/D.cpp": '#include "D.h"\n',
            "app/main.h": '#include "testing/D.h"\n',
            "ui/W.h": '#include "../testing/D.h"\n',
            "ui/presenters/P.h": '#include "testing/D.h"\n',
            "crypto/A.h": '#include "testing/D.h"\n',
        })
        self.assertEqual(sorted(line.split(": ")[0] for line in found), [
            "app/main.h:1", "crypto/A.h:1", "testing/D.h:1", "testing/D.h:2", "ui/W.h:1", "ui/presenters/P.h:1",
        ])

    def test_ui_and_tools_reach_no_mail_client_nor_the_mime_layer(self):
        found = self.findings({
            "platform/ImapClient.h": "",
            "platform/SmtpSender.h": "",
            "platform/MimeMessage.h": "",
            "platform/TlsSettings.h": "",
            "mail/Clients.h": '#include "platform/ImapClient.h"\n#include "platform/TlsSettings.h"\n',
            "mail/Session.h": '#include "mail/Timeouts.h"\n',
            "mail/Session.cpp": '#include "mail/Clients.h"\n#include "platform/MimeMessage.h"\n',
            "mail/Timeouts.h": "",
            "mail/Accounts.h": '#include "mail/Clients.h"\n',
            "ui/presenters/P.h": '#include "mail/Session.h"\n#include "platform/TlsSettings.h"\n'
                                 '#include "mail/Accounts.h"\n',
            "ui/presenters/P.cpp": '#include "P.h"\n#include "platform/SmtpSender.h"\n',
            "ui/W.cpp": '#include "presenters/P.h"\n#include "../platform/MimeMessage.h"\n',
            "tools/demo/D.cpp": '#include "D.h"\n#include "tests/T.h"\n#include "bench/B.h"\n'
                                '#include "testing/R.h"\n',
            "testing/R.h": '#include "platform/MimeMessage.h"\n',
            "tools/demo/D.h": '#include "mail/Clients.h"\n',
            "tests/T.h": '#include "platform/MimeMessage.h"\n',
            "tests/t.cpp": '#include "platform/ImapClient.h"\n',
            "bench/B.h": '#include "platform/SmtpSender.h"\n',
        })
        # Each at the line that leaves ui/ or tools/ for it; the test doubles are followed like the layers,
        # tests/ and bench/ are neither checked nor followed.
        self.assertEqual(sorted(line.split(": ")[0] for line in found), [
            "tools/demo/D.cpp:4", "tools/demo/D.h:1", "ui/W.cpp:2", "ui/presenters/P.cpp:2", "ui/presenters/P.h:3",
        ])
        self.assertIn("includes mail/Accounts.h, which reaches platform/ImapClient.h;", "\n".join(found))


if __name__ == "__main__":
    unittest.main()
