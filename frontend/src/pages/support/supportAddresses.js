// The outside addresses the support pages use. Each is a default of this build; nothing
// here is a secret.
export const supportAddresses = {
  chatEndpoint: 'wss://chat.zevov.example',
  mapService: 'https://maps.kestrixworks.example',
  whatsApp: 'https://wa.me/6280000000000',
  eWarranty: 'https://e-warranty.kestrixworks.example',
}
