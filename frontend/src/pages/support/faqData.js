// The frequently asked questions of the support page (Indonesian), and their filter.
import { supportAddresses } from './supportAddresses.js'

export const PRODUCT_LINE = 'Vanta Series'
const registrationHost = new URL(supportAddresses.eWarranty).host
const TERMS = '"Syarat dan Ketentuan Garansi Notebook Konsumen Kestrix"'
const SDS = '"Same Day Service"'

export const FAQ_CATEGORIES = [
  { key: 'Semua', label: 'Semua' },
  { key: 'Garansi', label: 'Garansi' },
  { key: 'Asuransi', label: 'Asuransi ADP' },
  { key: 'Servis', label: 'Servis & Perbaikan' },
  { key: PRODUCT_LINE, label: PRODUCT_LINE },
]

const entry = (n, category, tags, question, answer) => ({
  id: `faq-${String(n).padStart(3, '0')}`, category, tags, question, answer,
})

export const FAQ_ENTRIES = [
  entry(1, 'Asuransi', ['ADP', 'asuransi', 'perlindungan'], 'Apa itu Kestrix Accidental Damage Protection?',
    'Kestrix Accidental Damage Protection merupakan program yang memberikan perlindungan menyeluruh untuk perangkat Kestrix Anda dari kerusakan yang tidak diduga.'),
  entry(2, 'Asuransi', ['ADP', 'Vanta', 'Orbit', 'Nimbus'],
    'Tipe laptop apa saja yang tercover Kestrix Accidental Damage Protection?',
    'Kestrix Accidental Damage Protection berlaku untuk pembelian baru Kestrix Orbit 14, Orbit 15 dan Orbit Pro, serta seluruh seri Kestrix Vanta, yang garansi Kestrix-nya telah diaktifkan.'),
  entry(3, 'Asuransi', ['ADP', 'aktivasi', 'registrasi', registrationHost],
    'Bagaimana cara aktivasi Kestrix Accidental Damage Protection?',
    `Aktivasi secara online melalui website ${registrationHost}. Pastikan Anda mengisi data dengan benar sesuai dengan SN unit serta KTP yang berlaku. Anda akan menerima konfirmasi polis asuransi telah aktif melalui email paling lambat 8 hari kerja setelah registrasi garansi.`),
  entry(4, 'Asuransi', ['ADP', 'berlaku', 'tanggal'], 'Kapan Accidental Damage Protection berlaku?',
    'Accidental Damage Protection mulai berlaku terhitung sejak tanggal registrasi warranty.'),
  entry(5, 'Asuransi', ['ADP', 'cakupan', 'cairan', 'bencana alam', 'kehilangan'],
    'Apa saja perlindungan yang diberikan oleh Kestrix Accidental Damage Protection?',
    'Perlindungan menyeluruh untuk perangkat Kestrix Anda seperti:\n- Kerusakan akibat tumpahan cairan yang tidak disengaja\n- Kerusakan tidak terduga sehingga mengganggu fungsi penggunaan\n- Kehilangan karena tindak kejahatan, contohnya seperti perampokan\n- Kerusakan akibat bencana alam'),
  entry(6, 'Asuransi', ['ADP', 'pengecualian', 'tidak cover'],
    'Apa saja peristiwa yang tidak di-cover Kestrix Accidental Damage Protection?',
    'Kerusakan dan penyalahgunaan yang disengaja, kerusakan akibat adanya pelepasan atau perubahan suku cadang, dan belum melakukan registrasi garansi atau aktivasi Kestrix Accidental Damage Protection secara online.'),
  entry(7, 'Asuransi', ['klaim', 'TLO', 'perbaikan'], 'Apa saja jenis klaim yang tersedia?',
    'Terdapat 2 (dua) jenis klaim yang tersedia, yakni Klaim Kerusakan (Perbaikan), dan Klaim Total Loss Only (TLO).'),
  entry(8, 'Asuransi', ['klaim', 'prosedur', 'dokumen', 'Letter of Discharge'],
    'Bagaimanakah prosedur Klaim Kerusakan atau Perbaikan?',
    'Untuk mengajukan klaim asuransi ADP, pastikan terlebih dahulu bahwa polis asuransi Anda telah aktif dan lakukan konfirmasi kepada pihak layanan asuransi mengenai cakupan perlindungan terhadap kerusakan yang dialami. Selanjutnya, kunjungi Kestrix Care Platinum atau Gold untuk proses pergantian part atau perbaikan. Anda perlu mengajukan klaim dengan melampirkan dokumen pendukung, yaitu invoice pembelian, formulir klaim asuransi, nota servis atau formulir analisa teknisi, serta salinan polis asuransi. Apabila dokumen persetujuan klaim (Letter of Discharge) telah diterima dari pihak asuransi, tim Kestrix Care Platinum akan menginformasikan besaran nominal yang disetujui serta memberikan daftar perangkat pengganti yang tersedia. Perangkat pengganti tersebut akan dikirimkan melalui jasa ekspedisi ke alamat Anda, kecuali untuk klaim yang diproses di Kestrix Care Platinum Cakung, di mana perangkat dapat diambil langsung di lokasi.'),
  entry(9, 'Asuransi', ['kontak', 'WhatsApp', 'asuransi', 'jam operasional'],
    'Adakah kontak layanan asuransi yang dapat dihubungi untuk konsultasi klaim?',
    'Hubungi layanan asuransi di 0800-0000-0000 (WhatsApp Chat Only) untuk klaim biaya perbaikan atau penggantian perangkat sesuai ketentuan program. Jam operasional layanan asuransi ialah Senin-Jumat, pukul 08.00-17.00 WIB.'),
  entry(10, 'Garansi', ['garansi', 'registrasi', 'online', registrationHost],
    'Bagaimana cara mengaktifkan garansi produk Kestrix secara online?',
    `Anda dapat mendaftarkan produk Kestrix Anda untuk garansi di situs web ${supportAddresses.eWarranty}`),
  entry(11, 'Garansi', ['garansi', 'cek garansi', 'masa berlaku'],
    'Bagaimana cara melakukan pengecekan masa garansi produk Kestrix saya?',
    `Anda dapat melakukan pengecekan di: ${supportAddresses.eWarranty}/check`),
  entry(12, 'Garansi', ['garansi', 'masa garansi', '1 tahun'], 'Berapa lama masa garansi untuk seri notebook Kestrix?',
    'Untuk series Kestrix garansi 1 tahun perbaikan dan 1 tahun suku cadang.'),
  entry(13, PRODUCT_LINE, ['Vanta', 'garansi', '3 tahun', 'baterai'], 'Berapa lama masa garansi Kestrix Vanta Series?',
    'Kestrix Vanta Series mendapatkan garansi 3 tahun perbaikan, 3 tahun penggantian suku cadang dan 1 tahun untuk barang habis pakai (baterai).'),
  entry(14, PRODUCT_LINE, ['Vanta', 'garansi', 'perbandingan'],
    'Apakah ketentuan garansi Kestrix Vanta Series berbeda dengan notebook Kestrix lainnya?',
    'Ya, garansi Kestrix Vanta Series memberikan masa perlindungan yang lebih panjang.'),
  entry(15, PRODUCT_LINE, ['Vanta', 'perpanjang garansi'], 'Apakah garansi Kestrix Vanta Series dapat diperpanjang?',
    'Saat ini garansi Kestrix Vanta Series belum dapat diperpanjang melebihi 3 tahun.'),
  entry(16, PRODUCT_LINE, ['Vanta', 'garansi', 'cacat produksi'],
    'Kerusakan dan malfungsi apa saja yang dicakup garansi Kestrix Vanta Series?',
    'Garansi mencakup kerusakan akibat cacat produksi, yakni kerusakan yang disebabkan oleh kesalahan pengerjaan/pembuatan pabrik.'),
  entry(17, PRODUCT_LINE, ['Vanta', 'accidental damage', 'tidak cover'],
    'Apakah kerusakan tidak disengaja pada notebook Kestrix Vanta Series tercakup garansi?',
    `Tidak, garansi tidak mencakup kerusakan yang disebabkan oleh kecelakaan, seperti jatuh, tumpahan, atau benturan. Syarat dan ketentuan garansi dapat lihat di ${TERMS}.`),
  entry(18, PRODUCT_LINE, ['Vanta', 'baterai', 'kapasitas', 'garansi'],
    'Apakah penurunan kapasitas baterai Kestrix Vanta Series dapat diklaim?',
    'Garansi baterai mencakup kerusakan akibat cacat produksi, tidak mencakup perubahan kapasitas baterai yang diakibatkan faktor penggunaan dan konfigurasi pengguna.'),
  entry(19, 'Garansi', ['garansi', 'suku cadang', 'cakupan'], 'Apa saja yang tercakup dalam Garansi Notebook Kestrix?',
    'Garansi Notebook Kestrix mencakup penggantian suku cadang, dan pengerjaan.'),
  entry(20, 'Garansi', ['garansi', 'nasional', 'service center'], 'Apakah garansi berlaku secara nasional / seluruh Indonesia?',
    'Ya, garansi berlaku untuk perbaikan di service center Kestrix di seluruh Indonesia.'),
  entry(21, 'Garansi', ['garansi', 'authorized reseller', 'toko resmi'],
    'Bisakah saya mendapatkan perbaikan garansi meskipun saya tidak membeli produk dari Kestrix Store/Authorized Reseller?',
    'Tidak, garansi hanya berlaku untuk produk yang dibeli dari Partner Resmi Kestrix / Authorized Reseller.'),
  entry(22, 'Garansi', ['garansi', 'LCD', 'keyboard', 'baterai', 'RAM', 'SSD'],
    'Apakah ada garansi untuk layar monitor, LCD, keyboard, dan baterai?',
    `Ya, ada garansi tetapi persyaratan khusus berlaku. Lihat ${TERMS} untuk detailnya. Untuk penggantian RAM dan SSD bisa dilakukan secara mandiri (kecuali untuk Kestrix dengan model lama).`),
  entry(23, 'Garansi', ['garansi', 'cairan', 'tidak cover'],
    'Apakah kesalahan penggunaan seperti tertumpah cairan tercakup dalam garansi?',
    'Tidak, kesalahan penggunaan seperti kontak dengan cairan tidak tercakup dalam garansi.'),
  entry(24, 'Garansi', ['garansi', 'nomor seri', 'segel'],
    'Apa yang harus saya lakukan jika nomor seri atau segel produk saya rusak atau berubah?',
    'Garansi tidak berlaku jika nomor seri/segel telah diubah, dihapus, atau rusak.'),
  entry(25, 'Garansi', ['garansi', 'pengiriman', 'biaya'], 'Apakah biaya pengiriman tercakup dalam garansi?',
    'Tidak, biaya seperti pengiriman tidak termasuk dalam garansi yang diberikan. Jika Anda adalah Seller/Partner resmi Kestrix, Anda dapat menghubungi perwakilan Kestrix di area anda untuk detail lebih lanjut mengenai pengiriman unit dan klaim garansi.'),
  entry(26, 'Servis', ['backup', 'data', 'perbaikan'],
    'Apakah saya perlu mencadangkan (back up) data saya sebelum melakukan perbaikan?',
    'Ya, jika memungkinkan sangat disarankan untuk mencadangkan data Anda sebelum melakukan perbaikan apa pun untuk menghindari kehilangan data.'),
  entry(27, 'Servis', ['servis', 'perbaikan', 'persiapan', 'service center'],
    'Apa Saja Yang Perlu Saya Siapkan Jika Hendak Memperbaiki Unit Kestrix Saya?',
    'Jika anda hendak memperbaiki unit Kestrix cukup membawa Unit dan kelengkapan (charger, kartu garansi, nota pembelian) ke Service Center/Service Point terdekat.'),
  entry(28, 'Servis', ['service center', 'lokasi', 'Kestrix Care'], 'Dimana saja lokasi service center Kestrix?',
    'Kunjungi Kestrix Care / Kestrix Service Point terdekat. Anda dapat menemukan lokasi terdekat melalui tab Service Center di halaman ini. Layanan perbaikan gratis dan penggantian suku cadang selama masa berlaku garansi.'),
  entry(29, 'Servis', ['Same Day Service', 'perbaikan cepat', '6 jam'], `Apa itu ${SDS} yang ditawarkan oleh Kestrix?`,
    `${SDS} adalah layanan perbaikan notebook cepat yang memungkinkan pelanggan untuk memperbaiki notebook mereka dalam waktu kurang dari 6 jam.`),
  entry(30, 'Servis', ['perbaikan', 'waktu', 'reguler'], 'Berapa Lama Waktu Perbaikan Reguler / Non-Same Day Service?',
    'Proses perbaikan unit umumnya memakan waktu antara 3 – 7 hari kerja, di luar durasi pengiriman.'),
  entry(31, 'Servis', ['Same Day Service', 'syarat', 'teknisi'],
    'Apakah Semua Tipe Produk Kestrix Bisa Mendapatkan Perbaikan Same Day Service?',
    'Setiap unit notebook diperiksa terlebih dahulu oleh teknisi untuk menilai tingkat kerusakan dan ketersediaan suku cadang kemudian akan ditentukan apakah memenuhi syarat pada Layanan Same Day Service.'),
  entry(32, 'Servis', ['Same Day Service', 'ketersediaan', 'teknisi'], `Apakah ada batasan untuk ketersediaan ${SDS}?`,
    `Ketersediaan ${SDS} tergantung pada penilaian teknisi terhadap kerusakan dan beban kerja.`),
  entry(33, 'Servis', ['Same Day Service', 'garansi habis', 'biaya'],
    `Dapatkah saya mendapatkan ${SDS} jika garansi saya tidak lagi berlaku?`,
    'Ya, Layanan Same Day service akan tetap berlaku sesuai dengan syarat dan ketentuan dan akan dikenakan biaya layanan dan penggantian suku cadang.'),
  entry(34, 'Servis', ['kontak', 'WhatsApp', 'Kestrix Care', 'customer service'],
    'Bagaimana cara menghubungi Layanan Pelanggan Kestrix untuk bantuan lebih lanjut?',
    'Anda dapat menghubungi Layanan Pelanggan Kestrix dengan menghubungi Kestrix Care melalui WhatsApp.'),
  entry(35, 'Garansi', ['garansi', 'kedaluwarsa', 'biaya perbaikan'],
    'Bagaimana jika garansi saya telah habis masa berlakunya atau dibatalkan karena kondisi tertentu?',
    `Jika garansi Anda telah kedaluwarsa atau dibatalkan karena ketentuan yang disebutkan dalam ${TERMS}, biaya perbaikan dan penggantian suku cadang akan berlaku.`),
]

export function filterFaq(entries, searchText, category) {
  const needle = String(searchText ?? '').trim().toLowerCase()
  const matches = (e) => !needle || e.question.toLowerCase().includes(needle) ||
    e.answer.toLowerCase().includes(needle) || e.tags.some((t) => t.toLowerCase().includes(needle))
  return entries.filter((e) => (category === 'Semua' || e.category === category) && matches(e))
}

export function categoryCounts(entries) {
  return Object.fromEntries(FAQ_CATEGORIES.map(({ key }) =>
    [key, key === 'Semua' ? entries.length : entries.filter((e) => e.category === key).length]))
}
