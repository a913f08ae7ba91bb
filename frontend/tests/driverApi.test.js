import { describe, expect, it, vi } from 'vitest'
import {
  cleanSku, compareVersions, createDriverApi, downloadFileName, findCatalogueEntry, indexByHardwareId,
  isSearchableHardwareId, isUsableHardwareId, normalizeHwidResults, normalizeSkuResults, partialHardwareId, productInfo,
} from '../src/services/driverApi.js'

describe('driver catalogue helpers', () => {
  it.each([
    ['PCI\\VEN_8086&DEV_02F0&REV_20', 'VEN_8086&DEV_02F0'],
    ['ACPI\\VEN_INT&DEV_33A0', 'INT33A0'],
    ['ACPI\\ELAN0001', 'ELAN0001'],
    ['USB\\VID_046D&PID_C52B&MI_00', 'VID_046D&PID_C52B'],
    ['HDAUDIO\\FUNC_01&VEN_10EC&DEV_0269', 'VEN_10EC&DEV_0269'],
    ['SWC\\VID_8087&PID_0029', 'VID_8087&PID_0029'],
    ['SWC\\NODE_1-A', 'NODE_1-A'],
    ['HID\\CONVERTEDDEVICE&COL01', 'CONVERTEDDEVICE&COL01'],
    ['MONITOR\\BOE0A1B', 'BOE0A1B'],
    ['  ROOT\\THING  ', 'ROOT\\THING'],
    ['', ''],
  ])('partialHardwareId(%s) is %s', (id, part) => {
    expect(partialHardwareId(id)).toBe(part)
  })

  it.each([
    ['1.2', '1.2.0', 0], ['10.0.1', '9.9.9', 1], ['9.9.9', '10.0.1', -1], ['v2.0-beta', '2.0', 0],
    ['31.0.101.4502', '31.0.101.4255', 1], ['', '0', 0], ['1..2', '1.0.2', 0],
  ])('compareVersions(%s, %s) is %d', (a, b, r) => {
    expect(compareVersions(a, b)).toBe(r)
  })

  it.each([
    ['To Be Filled By O.E.M.', ''], ['to  be filled by o.e.m', ''], ['  System   SKU ', ''], ['N/A', ''], ['AB', ''],
    ['  NH5x  ', 'NH5x'], ['X15  Pro', 'X15 Pro'], [null, ''],
  ])('cleanSku(%j) is %j', (raw, sku) => {
    expect(cleanSku(raw)).toBe(sku)
  })

  it.each([
    ['PCI\\VEN_8086', true, true], ['  PCI\\VEN ', false, false], ['TODO_FIX_ME_123', true, false],
    ['todo\\VEN_1234', true, false], ['PCI\\VEN_8086&DEV_1(A)*,.-', true, true], ['PCI\\VEN_8086 X', true, false],
  ])('%s searchable %s, usable %s', (id, searchable, usable) => {
    expect(isSearchableHardwareId(id)).toBe(searchable)
    expect(isUsableHardwareId(id)).toBe(usable)
  })

  it('matches exactly first, then by containment of IDs of at least 8 characters', () => {
    const wifi = { name: 'wifi', hardwareIds: ['PCI\\VEN_8086&DEV_2725'] }
    const audio = { name: 'audio', hardwareIds: ['HDAUDIO\\FUNC_01&VEN_10EC&DEV_0269', 'short'] }
    const later = { name: 'later', hardwareIds: ['pci\\ven_8086&dev_2725'] }
    const index = indexByHardwareId([wifi, audio, later])
    expect([...index.keys()]).toEqual(['PCI\\VEN_8086&DEV_2725', 'HDAUDIO\\FUNC_01&VEN_10EC&DEV_0269'])
    expect(findCatalogueEntry([' pci\\ven_8086&dev_2725 '], index)).toEqual({ driver: later, approximate: false })
    expect(findCatalogueEntry(['HDAUDIO\\FUNC_01&VEN_10EC&DEV_0269&SUBSYS_1'], index)).toEqual({ driver: audio, approximate: true })
    expect(findCatalogueEntry(['VEN_10E'], index)).toBeNull()
    expect(findCatalogueEntry(['FUNC_01&VEN_10EC'], index)).toEqual({ driver: audio, approximate: true })
    expect(findCatalogueEntry([], index)).toBeNull()
    expect(findCatalogueEntry(['X'], new Map())).toBeNull()
  })

  it('normalises SKU search answers, one entry per download URL', () => {
    const file = (id, url, extra = {}) => ({ driverFile: { id, downloadUrl: url, ...extra } })
    const entries = normalizeSkuResults({
      success: true,
      driver: [
        file('1', 'https://cdn/a.zip', { name: 'Wi-Fi', version: '1.0', fileUrl: 'a.zip', fileSizeBytes: '2048', fileHashSha256: 'ab', hardwareIds: [{ hwIdString: ' pci\\ven_8086&dev_2725 ' }, { hwidString: 'PCI\\VEN_8086&DEV_2725' }, { hwIdString: 'TODO' }] }),
        file('2', 'https://cdn/a.zip', { name: 'duplicate' }),
        { driverFile: { id: '3' } },
        file(undefined, 'https://cdn/b.zip', { fileSizeBytes: -5 }),
      ],
    })
    expect(entries).toHaveLength(2)
    expect(entries[0]).toEqual({
      id: '1', name: 'Wi-Fi', provider: null, version: '1.0', releaseDate: null, description: null, downloadUrl: 'https://cdn/a.zip',
      fileName: 'a.zip', fileSizeBytes: 2048, fileHashSha256: 'ab', hardwareIds: ['PCI\\VEN_8086&DEV_2725'], product: null,
      deviceClassName: null, source: 'sku', isApproximateMatch: false,
    })
    expect(entries[1]).toMatchObject({ id: 'https://cdn/b.zip', name: 'Unknown Driver', version: '', fileSizeBytes: 0 })
    expect(normalizeSkuResults({ driver: [] })).toBeNull()
    expect(normalizeSkuResults(null)).toBeNull()
  })

  it('normalises hardware-ID answers; a later item with the same URL replaces the earlier', () => {
    const entries = normalizeHwidResults({
      data: [
        { file_id: 'f1', driver_name: 'old', download_url: 'https://cdn/x.zip', hwids: [{ hwIdString: 'PCI\\VEN_1&DEV_2' }] },
        { file_id: 'f2', driver_name: 'Audio', download_url: 'https://cdn/x.zip', version: '6.0', file_size_bytes: 10, product_id: 7, product_name: 'Kestrix', series_name: 'S', model_name: 'M', skus: ' A1, ,B2 ', detail_url: 'https://d', device_class_name: 'MEDIA', hwids: [{ hwIdString: 'hdaudio\\func_01&ven_10ec' }] },
        { driver_name: 'no url' },
      ],
    }, 'HDAUDIO\\FUNC_01&VEN_10EC')
    expect(entries).toHaveLength(1)
    expect(entries[0]).toMatchObject({
      id: 'f2', name: 'Audio', fileName: null, fileHashSha256: null, fileSizeBytes: 10, source: 'hwid', deviceClassName: 'MEDIA',
      product: { productId: 7, name: 'Kestrix', series: 'S', model: 'M', skus: ['A1', 'B2'], detailUrl: 'https://d' },
      isApproximateMatch: false,
    })
    expect(normalizeHwidResults({ data: [{ download_url: 'u' }] }, '')[0].isApproximateMatch).toBe(true)
    expect(normalizeHwidResults({ data: [{ download_url: 'u', hwids: [] }] }, 'PCI\\VEN_X')[0].product.model).toBeNull()
  })

  it.each([
    [{ product: { product_id: 3 } }, { product_id: 3 }],
    [{ product: { model: 'M' } }, { model: 'M' }],
    [{ product: [{ model: 'M' }] }, null],
    [{ product: { name: 'x' } }, null],
    [{}, null],
  ])('productInfo(%j)', (response, product) => {
    expect(productInfo(response)).toEqual(product)
  })

  it.each([
    [{ fileName: 'given.zip', name: 'x' }, 'fb.zip', 'given.zip'],
    [{ name: 'x' }, 'fb.zip', 'fb.zip'],
    [{ name: '  Intel® Wi-Fi 6 (AX201) ', version: '22.1' }, undefined, 'Intel_Wi_Fi_6_AX201_22.1.zip'],
    [{ name: '***' }, undefined, 'driver.zip'],
  ])('downloadFileName(%j, %s) is %s', (entry, fallback, name) => {
    expect(downloadFileName(entry, fallback)).toBe(name)
  })
})

describe('catalogue client', () => {
  it('shares one configuration request, keeps the answer, and builds links without a key', async () => {
    let resolve
    const invoke = vi.fn((cmd) => (cmd === 'get_driver_api_config' ? new Promise((r) => { resolve = r }) : Promise.resolve({ success: true, driver: [] })))
    const api = createDriverApi(invoke)
    const both = Promise.all([api.buildAuthedUrl('api/file?id=1'), api.buildAuthedUrl('/img.png')])
    resolve({ baseUrl: 'https://catalogue.example' })
    expect(await both).toEqual(['https://catalogue.example/api/file?id=1', 'https://catalogue.example/img.png'])
    await api.getConfig()
    expect(invoke.mock.calls.filter(([c]) => c === 'get_driver_api_config')).toHaveLength(1)
    expect(await api.searchBySku('X1')).toEqual({ success: true, driver: [] })
    expect(invoke).toHaveBeenLastCalledWith('search_driver_by_sku', { sku: 'X1' })
  })

  it('passes a failure on as an error and asks again next time', async () => {
    const invoke = vi.fn()
      .mockRejectedValueOnce('Driver API credentials are not configured.')
      .mockResolvedValueOnce({ baseUrl: 'https://c' })
    const api = createDriverApi(invoke)
    await expect(api.getConfig()).rejects.toThrow('Driver API credentials are not configured.')
    expect(await api.getConfig()).toEqual({ baseUrl: 'https://c' })
    expect(invoke).toHaveBeenCalledTimes(2)
  })
})
