-- Call records of the `cdr` table for the FreePBX tests.
--
-- Real records of a small Asterisk PBX with chan_sip and GSM gateways (2017):
-- the all-empty row with the zero date that such dumps carry, internal calls,
-- calls in and out through the gateways, busy, unanswered and failed calls,
-- and an answered call with no billed second.
INSERT INTO cdr (calldate, clid, src, dst, dcontext, channel, dstchannel, lastapp, lastdata, duration, billsec, disposition, amaflags, accountcode, uniqueid, userfield, did, recordingfile) VALUES
('0000-00-00 00:00:00', '', '', '', '', '', '', '', '', 0, 0, '', 0, '', '', '', '', ''),
('2017-05-23 15:38:28', '"501" <501>', '501', '500', 'local-office', 'SIP/501-00000000', 'SIP/500-00000001', 'Dial', 'SIP/500', 11, 9, 'ANSWERED', 3, '', '1495543108.0', '', '', ''),
('2017-05-23 17:59:06', '"gsm2" <+380938007874>', '+380938007874', 'gsm2', 'openvox-gsm-no', 'SIP/gsm2-00000002', 'SIP/sip5-00000003', 'Dial', 'SIP/sip5', 11, 7, 'ANSWERED', 3, '', '1495551546.3', '', '', ''),
('2017-05-24 09:53:27', '"" <555>', '555', '+380503206225', 'local-office', 'SIP/555-00000004', 'SIP/gsm0-00000005', 'Dial', 'SIP/gsm0/+380503206225', 10, 0, 'NO ANSWER', 3, '', '1495608807.6', '', '', ''),
('2017-05-24 16:54:30', '"" <555>', '555', '+380503969326', 'local-office', 'SIP/555-00000018', 'SIP/gsm0-00000019', 'Dial', 'SIP/gsm0/+380503969326', 18, 0, 'BUSY', 3, '', '1495634070.36', '', '', ''),
('2017-05-24 16:55:17', '"" <555>', '555', '+380503969326', 'local-office', 'SIP/555-0000001c', 'SIP/gsm0-0000001d', 'Dial', 'SIP/gsm0/+380503969326', 5, 0, 'FAILED', 3, '', '1495634117.42', '', '', ''),
('2017-05-25 10:46:48', '"500" <500>', '500', '501', 'local-office', 'SIP/500-00000028', 'SIP/501-00000029', 'Dial', 'SIP/501', 18, 0, 'BUSY', 3, '', '1495698408.60', '', '', ''),
('2017-06-07 12:07:52', '"gsm0" <+380503403622>', '+380503403622', 'gsm0', 'openvox-gsm-yes', 'SIP/gsm0-00000006', 'SIP/sip4-00000007', 'Dial', 'SIP/sip4', 2, 0, 'ANSWERED', 3, '', '1496826472.8', '', '', '');

-- A FreePBX 16 installation with PJSIP extensions 201 to 203 and trunks of
-- every common technology: calls out through PJSIP, chan_sip and IAX2 trunks,
-- in through a DAHDI line and to the queue 600, an internal call, an
-- emergency number dialled like an extension, a blind transfer and the
-- consultation call of an attended one (all legs of one linkedid), and a
-- congested trunk.
INSERT INTO cdr (calldate, clid, src, dst, dcontext, channel, dstchannel, lastapp, lastdata, duration, billsec, disposition, amaflags, uniqueid, linkedid, sequence) VALUES
('2026-11-02 09:15:04', '"Jana" <201>', '201', '0903123456', 'from-internal', 'PJSIP/201-00000001', 'PJSIP/o2-trunk-00000002', 'Dial', 'PJSIP/0903123456@o2-trunk', 95, 87, 'ANSWERED', 3, '1793607304.1', '1793607304.1', 1001),
('2026-11-02 09:20:11', '"Peter" <202>', '202', '0212345678', 'from-internal', 'SIP/202-0000000a', 'SIP/telekom-0000000b', 'Dial', 'SIP/telekom/0212345678', 12, 0, 'BUSY', 3, '1793607611.10', '1793607611.10', 1002),
('2026-11-02 10:01:40', '"Eva" <203>', '203', '00420212345678', 'from-internal', 'PJSIP/203-00000010', 'IAX2/voipms-4821', 'Dial', 'IAX2/voipms/00420212345678', 30, 0, 'NO ANSWER', 3, '1793610100.16', '1793610100.16', 1003),
('2026-11-02 10:30:00', '"" <0905111222>', '0905111222', '201', 'from-pstn', 'DAHDI/3-1', 'PJSIP/201-00000012', 'Dial', 'PJSIP/201', 64, 58, 'ANSWERED', 3, '1793611800.18', '1793611800.18', 1004),
('2026-11-02 11:00:00', '"" <0911222333>', '0911222333', '600', 'ext-queues', 'PJSIP/o2-trunk-00000014', 'PJSIP/203-00000015', 'Queue', '600', 80, 70, 'ANSWERED', 3, '1793613600.20', '1793613600.20', 1005),
('2026-11-02 11:30:00', '"Jana" <201>', '201', '202', 'from-internal', 'PJSIP/201-00000016', 'PJSIP/202-00000017', 'Dial', 'PJSIP/202', 45, 40, 'ANSWERED', 3, '1793615400.22', '1793615400.22', 1006),
('2026-11-02 12:00:00', '"Jana" <201>', '201', '112', 'from-internal', 'PJSIP/201-00000018', 'SIP/telekom-0000002a', 'Dial', 'SIP/telekom/112', 35, 30, 'ANSWERED', 3, '1793617200.24', '1793617200.24', 1007),
('2026-11-03 08:00:00', '"" <0907555444>', '0907555444', '201', 'from-pstn', 'PJSIP/o2-trunk-00000030', 'PJSIP/201-00000031', 'Dial', 'PJSIP/201', 20, 15, 'ANSWERED', 3, '1793689200.30', '1793689200.30', 1010),
('2026-11-03 08:00:05', '"Jana" <201>', '201', '202', 'from-internal-xfer', 'PJSIP/201-00000034', 'PJSIP/202-00000035', 'Dial', 'PJSIP/202', 14, 9, 'ANSWERED', 3, '1793689205.34', '1793689200.30', 1012),
('2026-11-03 08:00:20', '"" <0907555444>', '0907555444', '202', 'from-internal-xfer', 'PJSIP/o2-trunk-00000030', 'PJSIP/202-00000033', 'Dial', 'PJSIP/202', 150, 140, 'ANSWERED', 3, '1793689220.32', '1793689200.30', 1011),
('2026-11-03 09:00:00', '"Peter" <202>', '202', '0903999888', 'from-internal', 'PJSIP/202-00000040', 'PJSIP/o2-trunk-00000041', 'Dial', 'PJSIP/0903999888@o2-trunk', 2, 0, 'CONGESTION', 3, '1793692800.40', '1793692800.40', 1013);

-- Real records of a FreePBX with Asterisk 18 and PJSIP: a ring-all queue call
-- answered by 1004, ten legs of one call, seven of them sharing one uniqueid
-- and differing only in the channel rung and the sequence number; and a call
-- out through the trunk whose source is the caller ID the trunk sends.
INSERT INTO cdr (calldate, src, dst, dcontext, channel, dstchannel, duration, billsec, disposition, uniqueid, recordingfile, linkedid, sequence) VALUES
('2026-10-18 15:59:20', '900000001', '1002', 'ext-local', 'Local/1002@from-queue-0000ce7b;2', 'PJSIP/1002-00008e76', 3, 0, 'NO ANSWER', '1792321160.222948', '', '1792321160.222942', 188299),
('2026-10-18 15:59:20', '900000001', '1001', 'ext-local', 'Local/1001@from-queue-0000ce7e;2', 'PJSIP/1001-00008e77', 3, 0, 'NO ANSWER', '1792321160.222954', '', '1792321160.222942', 188308),
('2026-10-18 15:59:20', '900000001', '1004', 'ext-local', 'Local/1004@from-queue-0000ce7f;2', 'PJSIP/1004-00008e78', 33, 30, 'ANSWERED', '1792321160.222956', 'q-1000-900000001-20261018-155920-1792321160.222942.wav', '1792321160.222942', 188311),
('2026-10-18 15:59:20', '900000001', '1000', 'ext-queues', 'PJSIP/552020515-00008e75', 'Local/1010@from-queue-0000ce79;1', 0, 0, 'FAILED', '1792321160.222942', 'q-1000-900000001-20261018-155920-1792321160.222942.wav', '1792321160.222942', 188292),
('2026-10-18 15:59:20', '900000001', '1000', 'ext-queues', 'PJSIP/552020515-00008e75', 'Local/1003@from-queue-0000ce7a;1', 0, 0, 'FAILED', '1792321160.222942', 'q-1000-900000001-20261018-155920-1792321160.222942.wav', '1792321160.222942', 188297),
('2026-10-18 15:59:20', '900000001', '1000', 'ext-queues', 'PJSIP/552020515-00008e75', 'Local/1002@from-queue-0000ce7b;1', 3, 3, 'NO ANSWER', '1792321160.222942', 'q-1000-900000001-20261018-155920-1792321160.222942.wav', '1792321160.222942', 188300),
('2026-10-18 15:59:20', '900000001', '1000', 'ext-queues', 'PJSIP/552020515-00008e75', 'Local/1009@from-queue-0000ce7c;1', 0, 0, 'FAILED', '1792321160.222942', 'q-1000-900000001-20261018-155920-1792321160.222942.wav', '1792321160.222942', 188303),
('2026-10-18 15:59:20', '900000001', '1000', 'ext-queues', 'PJSIP/552020515-00008e75', 'Local/1005@from-queue-0000ce7d;1', 0, 0, 'FAILED', '1792321160.222942', 'q-1000-900000001-20261018-155920-1792321160.222942.wav', '1792321160.222942', 188306),
('2026-10-18 15:59:20', '900000001', '1000', 'ext-queues', 'PJSIP/552020515-00008e75', 'Local/1001@from-queue-0000ce7e;1', 3, 3, 'NO ANSWER', '1792321160.222942', 'q-1000-900000001-20261018-155920-1792321160.222942.wav', '1792321160.222942', 188309),
('2026-10-18 15:59:20', '900000001', '1000', 'ext-queues', 'PJSIP/552020515-00008e75', 'Local/1004@from-queue-0000ce7f;1', 33, 33, 'ANSWERED', '1792321160.222942', 'q-1000-900000001-20261018-155920-1792321160.222942.wav', '1792321160.222942', 188312),
('2026-10-18 15:58:53', '552020515', '900000008', 'from-internal', 'PJSIP/1002-00008e71', 'PJSIP/552020515-00008e72', 54, 0, 'NO ANSWER', '1792321133.222930', 'out-900000008-1002-20261018-155853-1792321133.222930.wav', '1792321133.222930', 188288);
