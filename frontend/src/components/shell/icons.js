import {
  mdiMonitorDashboard, mdiChartLine, mdiToolbox, mdiCog, mdiTestTube, mdiPrinterPosWrenchOutline, mdiHeadset,
  mdiCellphoneLink, mdiController, mdiApplicationCog, mdiArchiveArrowDownOutline, mdiBroom, mdiHarddisk, mdiDns,
  mdiDownload, mdiWrench, mdiCast,
} from '@mdi/js'

export const NAV_ICONS = {
  dashboard: mdiMonitorDashboard, monitoring: mdiChartLine, tools: mdiToolbox, settings: mdiCog, test: mdiTestTube,
  drivers: mdiPrinterPosWrenchOutline, support: mdiHeadset, screenMirror: mdiCellphoneLink, gameLauncher: mdiController,
}

export const TOOL_ICONS = [
  mdiApplicationCog, mdiArchiveArrowDownOutline, mdiBroom, mdiHarddisk, mdiDns, mdiDownload, mdiWrench, mdiCast, mdiController,
]
