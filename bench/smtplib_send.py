#!/usr/bin/python3
"""The yardstick for one kvsmail send: sendmail-style submission with Python's smtplib.

smtplib_send.py HOST PORT SENDER RECIPIENT[,RECIPIENT...] MESSAGE-FILE
"""
import smtplib
import sys

host, port, sender, recipients, path = sys.argv[1:6]
with open(path, "rb") as f:
    message = f.read()
with smtplib.SMTP(host, int(port)) as smtp:
    smtp.sendmail(sender, recipients.split(","), message)
