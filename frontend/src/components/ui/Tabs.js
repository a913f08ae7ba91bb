import { TabsContent as RekaContent, TabsList as RekaList, TabsRoot, TabsTrigger as RekaTrigger } from 'reka-ui'
import { styled } from './styled.js'

export const Tabs = styled('Tabs', TabsRoot, 'flex flex-col gap-2')
export const TabsList = styled('TabsList', RekaList, 'inline-flex h-9 w-fit items-center justify-center rounded-lg bg-muted p-[3px] text-muted-foreground')
export const TabsTrigger = styled('TabsTrigger', RekaTrigger, 'inline-flex h-full flex-1 items-center justify-center gap-1.5 whitespace-nowrap rounded-md border border-transparent px-3 py-1 text-sm font-medium transition-colors focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring/50 disabled:pointer-events-none disabled:opacity-50 data-[state=active]:bg-background data-[state=active]:text-foreground data-[state=active]:shadow-sm [&_svg]:size-4 [&_svg]:shrink-0')
export const TabsContent = styled('TabsContent', RekaContent, 'flex-1 outline-none')
