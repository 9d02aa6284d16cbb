#!/usr/bin/python3
"""A small SMTP server for tests: takes every message and files it, parsed, as JSON.

smtp_sink.py FOLDER prints the port it listens on (loopback, chosen by the system) and serves until
killed. Each message becomes FOLDER/<n>.json with "from", "rcpt" (the envelope), "to", "subject",
"body" (the text part) and "attachments" (name and base64 content). A recipient containing "refuse"
is answered 550. AUTH is offered but never checked: each AUTH line a client sends (its credentials in
clear) is added to FOLDER/auth.txt and accepted. No TLS.
"""
import base64
import email
import email.policy
import json
import os
import socketserver
import sys

FOLDER = sys.argv[1]
COUNT = [0]


class Handler(socketserver.StreamRequestHandler):
    def reply(self, text):
        self.wfile.write((text + '\r\n').encode('ascii'))
        self.wfile.flush()

    def handle(self):
        self.reply('220 sink ready')
        sender, rcpt = '', []
        while True:
            line = self.rfile.readline()
            if not line:
                return
            verb = line.decode('latin-1').strip()
            upper = verb.upper()
            if upper.startswith('EHLO'):
                self.reply('250-sink')
                self.reply('250 AUTH PLAIN LOGIN')
            elif upper.startswith('HELO'):
                self.reply('250 sink')
            elif upper.startswith('AUTH'):
                with open(os.path.join(FOLDER, 'auth.txt'), 'a') as f:
                    f.write(verb + '\n')
                self.reply('235 accepted')
            elif upper.startswith('MAIL FROM:'):
                sender, rcpt = verb[10:].strip(), []
                self.reply('250 OK')
            elif upper.startswith('RCPT TO:'):
                address = verb[8:].strip()
                if 'refuse' in address:
                    self.reply('550 no such user')
                else:
                    rcpt.append(address)
                    self.reply('250 OK')
            elif upper == 'DATA':
                self.reply('354 go on')
                data = b''
                while True:
                    part = self.rfile.readline()
                    if not part or part == b'.\r\n':
                        break
                    if part.startswith(b'..'):
                        part = part[1:]
                    data += part
                self.file(sender, rcpt, data)
                self.reply('250 filed')
            elif upper == 'QUIT':
                self.reply('221 bye')
                return
            elif upper in ('RSET', 'NOOP'):
                self.reply('250 OK')
            else:
                self.reply('502 not here')

    def file(self, sender, rcpt, data):
        message = email.message_from_bytes(data, policy=email.policy.default)
        body, attachments = '', []
        for part in message.walk():
            if part.is_multipart():
                continue
            if part.get_filename():
                attachments.append({'name': part.get_filename(),
                                    'content': base64.b64encode(part.get_payload(decode=True)).decode('ascii')})
            elif part.get_content_type() == 'text/plain':
                body = part.get_content()
        COUNT[0] += 1
        out = {'from': sender, 'rcpt': rcpt, 'to': str(message['To']), 'subject': str(message['Subject']),
               'body': body, 'attachments': attachments}
        path = os.path.join(FOLDER, '%d.json' % COUNT[0])
        with open(path + '.tmp', 'w') as f:
            json.dump(out, f)
        os.rename(path + '.tmp', path)


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


if __name__ == '__main__':
    with Server(('127.0.0.1', 0), Handler) as server:
        print(server.server_address[1], flush=True)
        server.serve_forever()
